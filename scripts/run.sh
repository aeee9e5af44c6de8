#!/usr/bin/env bash
# Installs what is missing, builds, starts a local game server on loopback and runs the game
# (in a window when a display is there; else headless, where the autoplay driver plays a level
# and the game prints its summary lines). Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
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
