#!/usr/bin/env bash
# Installs what is missing, builds, starts a local game server on loopback and runs the game
# (in a window when a display is there; else headless, where the autoplay driver plays a level
# and the game prints its summary lines). Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

# --web [--bind ADDRESS] [--port N]: the browser build, served with the API by a local game server.
if [[ "${1:-}" == "--web" ]]; then
  shift
  bind=127.0.0.1
  port=8080
  while (($#)); do
    case "$1" in
      --bind) bind="$2"; shift 2 ;;
      --port) port="$2"; shift 2 ;;
      *) echo "run --web: unknown option $1 (--bind ADDRESS, --port N)" >&2; exit 2 ;;
    esac
  done
  ./scripts/build-web.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${JOBS:-$(nproc)}" --target arcane-server
  DATA="${XDG_DATA_HOME:-$HOME/.local/share}/arcane-arena"
  mkdir -p "${DATA}"
  SERVER=build/release/server/arcane-server
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null || true' EXIT
  if "${SERVER}" --help | grep -q -- --web-root; then
    "${SERVER}" --bind "${bind}" --port "${port}" --db "${DATA}/server.db" --web-root build/web &
    pids+=($!)
  else
    # This server cannot serve files: a small page server in front passes the API on to it.
    api_port=$((port + 1))
    "${SERVER}" --bind 127.0.0.1 --port "${api_port}" --db "${DATA}/server.db" &
    pids+=($!)
    node web/page-server.mjs build/web "${api_port}" "${port}" "${bind}" &
    pids+=($!)
  fi
  # The address is printed once the server answers on it.
  probe="${bind}"
  [[ "${bind}" == 0.0.0.0 ]] && probe=127.0.0.1
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/${probe}/${port}") 2>/dev/null && break
    kill -0 "${pids[@]}" 2>/dev/null || { echo "run --web: the server stopped" >&2; exit 1; }
    sleep 0.1
  done
  shown="${bind}"
  [[ "${bind}" == 0.0.0.0 ]] && shown="$(hostname -I | cut -d' ' -f1)"
  echo "run: open http://${shown}:${port}/ in a browser (Ctrl-C stops the server)"
  wait -n "${pids[@]}"
  exit 0
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}" --target arcane-arena arcane-server

BIN=build/release
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/arcane-arena"
mkdir -p "${DATA}"

server_pid=""
# Start our own server unless something already answers on the default port.
if ! (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
  "${BIN}/server/arcane-server" --bind 127.0.0.1 --port 8080 --db "${DATA}/server.db" \
    >"${DATA}/server.log" 2>&1 &
  server_pid=$!
  trap '[[ -n "${server_pid}" ]] && kill "${server_pid}" 2>/dev/null; wait 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break
    sleep 0.1
  done
fi

args=("$@")
has() { [[ " ${args[*]} " == *" $1 "* ]]; }
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] && ! has --headless; then
  # Nothing to show a window on: the driver plays a level through the player's own input path,
  # on a scratch profile so a player's real one is left alone, and the game prints what happens.
  args=(--headless "${args[@]}")
  has --autoplay || args+=(--autoplay)
  has --level || args+=(--level Lava)
  has --frames || args+=(--frames 36000)
  if ! has --profile; then
    scratch="$(mktemp -d)"
    trap '[[ -n "${server_pid}" ]] && kill "${server_pid}" 2>/dev/null; wait 2>/dev/null; rm -rf "${scratch}" || true' EXIT
    args+=(--profile "${scratch}")
  fi
  echo "run: no display found: the autoplay driver plays a level headless; a line each game second" >&2
fi
"${BIN}/app/arcane-arena" "${args[@]}"
