#!/usr/bin/env bash
# Load benchmark of arcane-server: POST /api/logInfo requests per second and p99 latency while
# every record is committed before its answer, against nginx serving a small static file on
# loopback in the same run (the baseline). Runs the server with synchronous=FULL (its default)
# and synchronous=NORMAL, to show what durability against power loss costs, and checks that
# every answered record is in the database afterwards.
#
# The machine may be busy with other work, which drifts between runs: so the three runs go in
# rounds (nginx, FULL, NORMAL, again), ratios are taken within each round, and the median
# round's ratios are the result.
#
# Usage: bench/server_load.sh [path/to/arcane-server]
# Environment: BENCH_ROUNDS (3, at most 9), BENCH_DURATION (seconds per run, default 5, at most
# 60), BENCH_CONNECTIONS (64),
# BENCH_WRK_THREADS (4), BENCH_SERVER_THREADS (4; nginx gets as many workers), BENCH_DIR (where
# the databases go; default a temp folder: keep it on a real disk to measure fsync),
# BENCH_STRICT=1 (exit 1 when the server reaches less than half of nginx's rate).
# Installs wrk and nginx through scripts/install-deps.sh when missing; reads the databases with
# sqlite3 or python3.
# Traffic stays on 127.0.0.1; everything started here is stopped by its PID.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ARCANE_BENCH_DEPS=1 "$ROOT/scripts/install-deps.sh"
SERVER="${1:-}"
if [[ -z "$SERVER" ]]; then
  for preset in release dev; do
    if [[ -x "$ROOT/build/$preset/server/arcane-server" ]]; then
      SERVER="$ROOT/build/$preset/server/arcane-server"
      break
    fi
  done
fi
[[ -x "$SERVER" ]] || { echo "server_load: build arcane-server first (cmake --build --preset release)" >&2; exit 2; }

DURATION="${BENCH_DURATION:-5}"
(( DURATION >= 1 && DURATION <= 60 )) || { echo "server_load: BENCH_DURATION must be 1..60" >&2; exit 2; }
ROUNDS="${BENCH_ROUNDS:-3}"
(( ROUNDS >= 1 && ROUNDS <= 9 )) || { echo "server_load: BENCH_ROUNDS must be 1..9" >&2; exit 2; }
CONNECTIONS="${BENCH_CONNECTIONS:-64}"
WRK_THREADS="${BENCH_WRK_THREADS:-4}"
SERVER_THREADS="${BENCH_SERVER_THREADS:-4}"
NGINX_BIN="$(command -v nginx || echo /usr/sbin/nginx)"
for tool in wrk "$NGINX_BIN"; do
  command -v "$tool" >/dev/null || { echo "server_load: $tool is missing; run ARCANE_BENCH_DEPS=1 scripts/install-deps.sh" >&2; exit 2; }
done

WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/arcane-load.XXXXXX")"
chmod 755 "$WORK"  # nginx workers may run as nobody
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
  if command -v python3 >/dev/null; then
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
  else
    local port
    while :; do
      port=$(( 20000 + RANDOM % 40000 ))
      ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return; }
    done
  fi
}

wait_for_port() {  # port: waits up to 10 s until something accepts on it
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

count_rows() {  # db
  if command -v sqlite3 >/dev/null; then
    sqlite3 "$1" 'SELECT count(*) FROM log_info'
  else
    python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM log_info").fetchone()[0])' "$1"
  fi
}

# ---- wrk scripts: the summary line every run prints -----------------------------------------
cat > "$WORK/report.lua" <<'LUA'
function done(summary, latency, requests)
  local s = summary.errors
  io.write(string.format("RESULT requests=%d seconds=%.3f rps=%.1f p50_us=%d p99_us=%d non2xx=%d sockerr=%d\n",
    summary.requests, summary.duration / 1e6, summary.requests / (summary.duration / 1e6),
    latency:percentile(50), latency:percentile(99), s.status, s.connect + s.read + s.write + s.timeout))
end
LUA
cat > "$WORK/post.lua" <<'LUA'
-- A rotation of realistic records: 64 devices, kill counts and a few other event types.
local bodies = {}
local types = {"Player Fired Spell", "Projectile Collided", "Player Kill", "Main Menu"}
for i = 1, 256 do
  local t = types[(i % #types) + 1]
  if t == "Player Kill" then t = t .. tostring(i % 20 + 1) end
  bodies[i] = string.format(
    '{"deviceId":"bench-device-%02d","eventType":"%s","eventInfo":"FIREBALL-Player-Bot %d","region":"France"}',
    i % 64, t, i)
end
local n = 0
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
request = function()
  n = n + 1
  return wrk.format(nil, nil, nil, bodies[(n % #bodies) + 1])
end
LUA
cat "$WORK/report.lua" >> "$WORK/post.lua"

run_wrk() {  # label url [script]: prints the RESULT line
  local out
  out="$(wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --timeout 5s --latency -s "$2" "$1")"
  grep '^RESULT' <<<"$out"
}
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }

# ---- baseline: nginx, a static file ----------------------------------------------------------
NGINX_DIR="$WORK/nginx"
mkdir -p "$NGINX_DIR/html" "$NGINX_DIR/logs"
chmod -R 755 "$NGINX_DIR"
printf '{"id":1234567}' > "$NGINX_DIR/html/answer.json"  # the size of our logInfo answer
chmod 644 "$NGINX_DIR/html/answer.json"
NGINX_PORT="$(free_port)"
cat > "$NGINX_DIR/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes $SERVER_THREADS;
pid $NGINX_DIR/nginx.pid;
error_log $NGINX_DIR/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $NGINX_DIR/tmp_body;
  proxy_temp_path $NGINX_DIR/tmp_proxy;
  fastcgi_temp_path $NGINX_DIR/tmp_fastcgi;
  uwsgi_temp_path $NGINX_DIR/tmp_uwsgi;
  scgi_temp_path $NGINX_DIR/tmp_scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $NGINX_DIR/html;
    location / { default_type application/json; }
  }
}
CONF
"$NGINX_BIN" -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/logs/error.log" &
NGINX_PID=$!
PIDS+=("$NGINX_PID")
wait_for_port "$NGINX_PORT" || { echo "server_load: nginx did not start" >&2; cat "$NGINX_DIR/logs/error.log" >&2; exit 1; }
curl_check="$(exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT"; printf 'GET /answer.json HTTP/1.0\r\n\r\n' >&3; head -c 12 <&3)"
[[ "$curl_check" == "HTTP/1.1 200" ]] || { echo "server_load: nginx answers '$curl_check'" >&2; exit 1; }

echo "server_load: $ROUNDS rounds of $DURATION s per run, $CONNECTIONS connections, $WRK_THREADS wrk threads, $SERVER_THREADS server threads / nginx workers"
echo "server_load: databases in $WORK ($(stat -f -c %T "$WORK") file system)"

# ---- arcane-server, both durability settings --------------------------------------------------
run_server() {  # synchronous-mode: sets RESULT to the wrk RESULT line plus " rows=N"
  local mode="$1" db="$WORK/arcane-$1-$round.db" log="$WORK/arcane-$1-$round.log"
  "$SERVER" --port 0 --db "$db" --threads "$SERVER_THREADS" --synchronous "$mode" 2>"$log" &
  local pid=$!
  PIDS+=("$pid")
  local port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")"
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { echo "server_load: arcane-server did not start:" >&2; cat "$log" >&2; exit 1; }
  local result status=0
  result="$(run_wrk "http://127.0.0.1:$port/api/logInfo" "$WORK/post.lua")"
  kill -TERM "$pid"
  wait "$pid" || status=$?
  (( status == 0 )) || { echo "server_load: arcane-server exited with $status" >&2; cat "$log" >&2; exit 1; }
  RESULT="$result rows=$(count_rows "$db")"
}

check_persisted() {  # label result
  local answered rows non2xx
  answered=$(( $(field "$2" requests) - $(field "$2" non2xx) ))
  rows="$(field "$2" rows)"
  non2xx="$(field "$2" non2xx)"
  # wrk counts only answers it read; requests in flight at its end may be stored unanswered.
  if (( non2xx != 0 || rows < answered || rows > answered + CONNECTIONS )); then
    echo "server_load: $1: $answered answered, $non2xx refused, but $rows rows stored" >&2
    exit 1
  fi
  echo "  persisted: $rows rows for $answered answered requests"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ROUND_LINES=()
for round in $(seq "$ROUNDS"); do
  NGINX_RESULT="$(run_wrk "http://127.0.0.1:$NGINX_PORT/answer.json" "$WORK/report.lua")"
  run_server full
  FULL="$RESULT"
  check_persisted "round $round FULL" "$FULL" >/dev/null
  run_server normal
  NORMAL="$RESULT"
  check_persisted "round $round NORMAL" "$NORMAL" >/dev/null
  rf="$(ratio "$(field "$FULL" rps)" "$(field "$NGINX_RESULT" rps)")"
  rn="$(ratio "$(field "$NORMAL" rps)" "$(field "$NGINX_RESULT" rps)")"
  printf 'round %d: nginx %8.0f req/s p99 %6d us | FULL %8.0f req/s p99 %6d us (%s rows) | NORMAL %8.0f req/s p99 %6d us (%s rows) | ratios %s %s\n' \
    "$round" "$(field "$NGINX_RESULT" rps)" "$(field "$NGINX_RESULT" p99_us)" \
    "$(field "$FULL" rps)" "$(field "$FULL" p99_us)" "$(field "$FULL" rows)" \
    "$(field "$NORMAL" rps)" "$(field "$NORMAL" p99_us)" "$(field "$NORMAL" rows)" "$rf" "$rn"
  ROUND_LINES+=("$rf $rn $(field "$FULL" p99_us) $(field "$NORMAL" p99_us) $(field "$FULL" rps) $(field "$NORMAL" rps)")
done
kill -TERM "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true

# The median round by the FULL ratio.
MEDIAN="$(printf '%s\n' "${ROUND_LINES[@]}" | sort -n -k1,1 | sed -n "$(( (ROUNDS + 1) / 2 ))p")"
read -r RATIO_FULL RATIO_NORMAL P99_FULL P99_NORMAL RPS_FULL RPS_NORMAL <<<"$MEDIAN"
echo
echo "every answered record was stored in every run"
echo "ratio logInfo(FULL) / nginx:   $RATIO_FULL (median round; target >= 0.50)"
echo "ratio logInfo(NORMAL) / nginx: $RATIO_NORMAL"
echo "cost of synchronous=FULL: rate x$(ratio "$RPS_FULL" "$RPS_NORMAL") of NORMAL, p99 ${P99_FULL} us vs ${P99_NORMAL} us"
if awk -v r="$RATIO_FULL" 'BEGIN { exit !(r >= 0.5) }'; then
  echo "target met"
else
  echo "target missed"
  [[ "${BENCH_STRICT:-0}" == 1 ]] && exit 1
fi
exit 0
