#!/usr/bin/env bash
# Soak test of arcane-server: MINUTES of mixed load against one server, printing its resident
# memory and open descriptors every minute. The load: wrk on kept-alive connections (telemetry
# posts, high-score and heartbeat requests, now and then the status page) at a steady, paced
# rate; STOMP clients on /chat subscribing, sending, reading and reconnecting; and short-lived
# HTTP connections with good and refused requests. At the end both figures must be flat: within
# 10% of their level after the first minute (exit 1 otherwise); for memory that is the anonymous
# part of the resident set (heap and stacks), which is what a leak grows.
#
# Usage: bench/server_soak.sh [MINUTES] [path/to/arcane-server]   (MINUTES 2..1440, default 60)
# Environment: SOAK_DIR (where the database goes; default a temp folder), SOAK_STOMP (STOMP
# client threads, 20), SOAK_HTTP (short-lived HTTP threads, 4), SOAK_WRK_CONNECTIONS (8).
# Installs wrk and python3 through scripts/install-deps.sh when missing.
# Traffic stays on 127.0.0.1; everything started here is stopped by its PID.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ARCANE_BENCH_DEPS=1 "$ROOT/scripts/install-deps.sh"
MINUTES="${1:-60}"
(( MINUTES >= 2 && MINUTES <= 1440 )) || { echo "server_soak: MINUTES must be 2..1440" >&2; exit 2; }
# shellcheck source=bench/find_server.sh
source "$ROOT/bench/find_server.sh"
find_server server_soak "${2:-}"
# The real interpreter, not a version-manager shim, so the PID recorded is the client's own.
PYTHON="$(python3 -c 'import sys; print(sys.executable)')"

WORK="$(mktemp -d "${SOAK_DIR:-${TMPDIR:-/tmp}}/arcane-soak.XXXXXX")"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT="$("$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$SERVER" --bind 127.0.0.1 --port "$PORT" --db "$WORK/soak.db" 2>"$WORK/server.log" &
SERVER_PID=$!
PIDS+=("$SERVER_PID")
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
  sleep 0.1
done
kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log" >&2; exit 1; }

cat > "$WORK/soak.lua" <<'LUA'
-- Paced mixed requests: half telemetry posts, the rest reads and heartbeats, one in 500 the
-- status page. Each connection waits 5 ms between requests so the database grows steadily
-- rather than as fast as the disk allows.
local n = 0
local posts = {}
for i = 1, 64 do
  posts[i] = string.format(
    '{"deviceId":"soak-%02d","eventType":"Player Kill%d","eventInfo":"FIREBALL-Player-Bot %d","region":"France"}',
    i, i % 20 + 1, i)
end
request = function()
  n = n + 1
  local k = n % 500
  if k == 0 then return wrk.format("GET", "/") end
  if k % 2 == 0 then
    return wrk.format("POST", "/api/logInfo", {["Content-Type"] = "application/json"},
                      posts[(n % #posts) + 1])
  end
  if k % 3 == 0 then return wrk.format("GET", "/api/heartBeat?playerId=" .. (n % 97) .. "&roomId=0") end
  return wrk.format("GET", "/api/highScore")
end
delay = function() return 5 end
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("WRK requests=%d non2xx=%d sockerr=%d p99_us=%d\n", summary.requests,
    e.status, e.connect + e.read + e.write + e.timeout, latency:percentile(99)))
end
LUA

# The load outlasts the last reading by half a minute, so every reading is taken under load.
SECONDS_TOTAL=$(( MINUTES * 60 + 30 ))
WRK_CONNECTIONS="${SOAK_WRK_CONNECTIONS:-8}"
wrk -t2 -c"$WRK_CONNECTIONS" -d"${SECONDS_TOTAL}s" --timeout 5s -s "$WORK/soak.lua" \
  "http://127.0.0.1:$PORT" >"$WORK/wrk.out" 2>&1 &
PIDS+=("$!")
WRK_PID=$!
"$PYTHON" "$ROOT/bench/server_soak_client.py" --port "$PORT" --seconds "$SECONDS_TOTAL" \
  --stomp "${SOAK_STOMP:-20}" --http "${SOAK_HTTP:-4}" >"$WORK/client.out" 2>&1 &
PIDS+=("$!")
CLIENT_PID=$!

# Resident memory counts the binary's and libraries' mapped pages too, which the kernel drops
# and reloads as the machine needs memory; the anonymous part (heap, stacks) is what a leak grows.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$SERVER_PID/status"; }
anon_kb() { awk '/^RssAnon:/ {print $2}' "/proc/$SERVER_PID/status"; }
fds() { ls "/proc/$SERVER_PID/fd" | wc -l; }
# Descriptors move with the connections open at that instant: the median of five looks 200 ms
# apart is the minute's figure.
fds_median() {
  local samples=()
  for _ in 1 2 3 4 5; do samples+=("$(fds)"); sleep 0.2; done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n 3p
}

echo "server_soak: $MINUTES minutes against $SERVER (pid $SERVER_PID, port $PORT)"
START=$(date +%s)
BASE_ANON=0 BASE_FDS=0 ANON=0 RSS=0 FDS=0
for minute in $(seq "$MINUTES"); do
  while (( $(date +%s) < START + minute * 60 )); do
    kill -0 "$SERVER_PID" 2>/dev/null || { echo "server_soak: the server died" >&2; tail -20 "$WORK/server.log" >&2; exit 1; }
    sleep 1
  done
  RSS=$(rss_kb)
  ANON=$(anon_kb)
  FDS=$(fds_median)
  if (( minute == 1 )); then BASE_ANON=$ANON BASE_FDS=$FDS; fi
  rows=$(sqlite3 "file:$WORK/soak.db?mode=ro" 'SELECT count(*) FROM log_info' 2>/dev/null || echo "?")
  printf 'minute %3d: rss %7d KiB (anonymous %7d KiB), fds %4d, stored records %s\n' \
    "$minute" "$RSS" "$ANON" "$FDS" "$rows"
done

wait "$WRK_PID" || true
wait "$CLIENT_PID" || true
cat "$WORK/wrk.out" | grep '^WRK' || true
grep '^STOMP_HTTP_LOAD' "$WORK/client.out" || tail -5 "$WORK/client.out"
kill -TERM "$SERVER_PID"
wait "$SERVER_PID" && STOP=0 || STOP=$?
echo "server_soak: server stopped with exit code $STOP; $(grep -c 'warning' "$WORK/server.log" || true) client-error log lines"

within() {  # value base: within 10% of base
  local d=$(( $1 - $2 )); (( d < 0 )) && d=$(( -d ))
  (( d * 10 <= $2 ))
}
verdict=0
if within "$ANON" "$BASE_ANON"; then r=flat; else r=NOT-FLAT; verdict=1; fi
if within "$FDS" "$BASE_FDS"; then f=flat; else f=NOT-FLAT; verdict=1; fi
echo "server_soak: anonymous memory $BASE_ANON -> $ANON KiB ($r); fds $BASE_FDS -> $FDS ($f)"
(( STOP == 0 )) || verdict=1
exit $verdict
