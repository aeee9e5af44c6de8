#!/usr/bin/env bash
# Load benchmark of arcane-server: POST /api/logInfo requests per second and p99 latency while
# every record is committed before its answer, against nginx serving a small static file on
# loopback in the same run (the baseline). Runs, in each round:
#   nginx at C and at C/4 connections (the baselines),
#   one instance on SQLite with synchronous=FULL (the default) at C and at C/4 connections,
#   one on SQLite with synchronous=NORMAL at C (what durability against power loss costs),
#   one instance on PostgreSQL at C, and two instances on the same PostgreSQL at C together
#   (C/2 each, one load generator per instance, as a load balancer would spread them).
# It reports the writer's group sizes (writes per commit, from the status page) with each run,
# and checks that every answered record is in the database afterwards.
#
# The machine may be busy with other work, which drifts between runs: so the runs go in rounds,
# ratios are taken within each round, and each ratio's median over the rounds is the result.
#
# Usage: bench/server_load.sh [path/to/arcane-server]
# Environment: BENCH_ROUNDS (3, at most 9), BENCH_DURATION (seconds per run, default 5, at most
# 60), BENCH_CONNECTIONS (C, 64), BENCH_WRK_THREADS (4), BENCH_SERVER_THREADS (4; nginx gets as
# many workers), BENCH_DIR (where the databases go; default a temp folder: keep it on a real
# disk to measure fsync), BENCH_POSTGRES=0 (skip the PostgreSQL runs), BENCH_STRICT=1 (exit 1
# when a target is missed).
# Installs wrk, nginx and curl through scripts/install-deps.sh when missing (PostgreSQL comes
# with the base packages); reads SQLite with sqlite3 or python3 and PostgreSQL with psql. Its
# PostgreSQL is private: initdb in the work folder, a free loopback port, fsync on (the real
# cost of a commit), run as the postgres user when the script runs as root.
# Traffic stays on 127.0.0.1; everything started here is stopped by its PID.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ARCANE_BENCH_DEPS=1 "$ROOT/scripts/install-deps.sh"
# shellcheck source=bench/find_server.sh
source "$ROOT/bench/find_server.sh"
find_server server_load "${1:-}"

DURATION="${BENCH_DURATION:-5}"
(( DURATION >= 1 && DURATION <= 60 )) || { echo "server_load: BENCH_DURATION must be 1..60" >&2; exit 2; }
ROUNDS="${BENCH_ROUNDS:-3}"
(( ROUNDS >= 1 && ROUNDS <= 9 )) || { echo "server_load: BENCH_ROUNDS must be 1..9" >&2; exit 2; }
CONNECTIONS="${BENCH_CONNECTIONS:-64}"
(( CONNECTIONS >= 8 )) || { echo "server_load: BENCH_CONNECTIONS must be at least 8" >&2; exit 2; }
FEW=$(( CONNECTIONS / 4 ))
HALF=$(( CONNECTIONS / 2 ))
WRK_THREADS="${BENCH_WRK_THREADS:-4}"
SERVER_THREADS="${BENCH_SERVER_THREADS:-4}"
NGINX_BIN="$(command -v nginx || echo /usr/sbin/nginx)"
for tool in wrk curl "$NGINX_BIN"; do
  command -v "$tool" >/dev/null || { echo "server_load: $tool is missing; run ARCANE_BENCH_DEPS=1 scripts/install-deps.sh" >&2; exit 2; }
done

WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/arcane-load.XXXXXX")"
chmod 755 "$WORK"  # nginx workers may run as nobody
PIDS=()
PG_DATA=""
stop_postgres() {  # the postmaster itself (its launcher may not pass signals on): fast shutdown
  [[ -n "$PG_DATA" && -f "$PG_DATA/postmaster.pid" ]] || return 0
  local pid
  pid="$(head -1 "$PG_DATA/postmaster.pid")"
  kill -INT "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
  stop_postgres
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

run_wrk() {  # url script [connections]: prints the RESULT line
  local out conns="${3:-$CONNECTIONS}" threads="$WRK_THREADS"
  (( threads > conns )) && threads="$conns"
  out="$(wrk -t"$threads" -c"$conns" -d"${DURATION}s" --timeout 5s --latency -s "$2" "$1")"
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
# What one flush costs on this disk now: 200 synchronous 4 KiB overwrites of a written file.
dd if=/dev/zero of="$WORK/probe" bs=4k count=200 conv=fsync 2>/dev/null
FLUSH_START=$(date +%s%N)
dd if=/dev/zero of="$WORK/probe" bs=4k count=200 oflag=dsync conv=notrunc seek=0 2>/dev/null
FLUSH_US=$(( ($(date +%s%N) - FLUSH_START) / 200000 ))
echo "server_load: one synchronous 4 KiB write takes $FLUSH_US us on average here now (a commit's flush is at least that)"

# ---- a private PostgreSQL ---------------------------------------------------------------------
PG_BIN=""
if [[ "${BENCH_POSTGRES:-1}" == 1 ]]; then
  PG_BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  [[ -x "$PG_BIN/postgres" ]] || { echo "server_load: PostgreSQL is missing; run scripts/install-deps.sh (or BENCH_POSTGRES=0)" >&2; exit 2; }
fi
PG_PORT=""
as_pg() {  # runs a PostgreSQL binary as the postgres user when we are root (it refuses root)
  if [[ "$(id -u)" == 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
if [[ -n "$PG_BIN" ]]; then
  PG_DIR="$WORK/postgres"
  mkdir -p "$PG_DIR"
  [[ "$(id -u)" == 0 ]] && chown postgres "$PG_DIR"
  PG_DATA="$PG_DIR/data"
  as_pg "$PG_BIN/initdb" -D "$PG_DIR/data" -U arcane -A trust -E UTF8 --locale=C >"$WORK/initdb.log" 2>&1 \
    || { echo "server_load: initdb failed" >&2; cat "$WORK/initdb.log" >&2; exit 1; }
  PG_PORT="$(free_port)"
  as_pg "$PG_BIN/postgres" -D "$PG_DIR/data" -h 127.0.0.1 -p "$PG_PORT" -k "$PG_DIR" \
    -c max_connections=50 >"$WORK/postgres.log" 2>&1 &
  PG_PID=$!
  PIDS+=("$PG_PID")
  for _ in $(seq 200); do
    psql -q -h 127.0.0.1 -p "$PG_PORT" -U arcane -d postgres -c 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  psql -q -h 127.0.0.1 -p "$PG_PORT" -U arcane -d postgres -c 'SELECT 1' >/dev/null \
    || { echo "server_load: PostgreSQL did not start" >&2; cat "$WORK/postgres.log" >&2; exit 1; }
fi
pg_sql() {  # database sql
  psql -qtA -h 127.0.0.1 -p "$PG_PORT" -U arcane -d "$1" -c "$2"
}

# ---- arcane-server runs ---------------------------------------------------------------------------
start_server() {  # store synchronous log: starts one instance; sets SERVER_PID and SERVER_PORT
  "$SERVER" --port 0 --store "$1" --threads "$SERVER_THREADS" --synchronous "$2" 2>"$3" &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  SERVER_PORT=""
  for _ in $(seq 100); do
    SERVER_PORT="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$3")"
    [[ -n "$SERVER_PORT" ]] && break
    sleep 0.1
  done
  [[ -n "$SERVER_PORT" ]] || { echo "server_load: arcane-server did not start:" >&2; cat "$3" >&2; exit 1; }
}

writer_figures() {  # port: "group=MEAN maxgroup=N commit_us=MEAN [flushgroup=MEAN flush_us=MEAN]"
  local page
  page="$(curl -s "http://127.0.0.1:$1/")"
  figure() { sed -n "s/.*data-key=\"$1\"><th>[^<]*<\/th><td class=\"n\">\([^<]*\)<.*/\1/p" <<<"$page"; }
  local out
  out="group=$(figure mean-group) maxgroup=$(figure max-group) commit_us=$(figure commit-us)"
  # A store that flushes apart from its commits (SQLite under full durability) also reports its
  # flushes: writes per flush is then what shares one trip to the disk.
  [[ -n "$(figure flushes)" ]] && out+=" flushgroup=$(figure mean-flush-group) flush_us=$(figure flush-us)"
  echo "$out"
}

stop_server() {  # pid log
  local status=0
  kill -TERM "$1"
  wait "$1" || status=$?
  (( status == 0 )) || { echo "server_load: arcane-server exited with $status" >&2; cat "$2" >&2; exit 1; }
}

run_sqlite() {  # synchronous-mode connections: sets RESULT to the wrk RESULT line plus figures
  local db="$WORK/arcane-$1-$2-$round.db" log="$WORK/arcane-$1-$2-$round.log"
  start_server "$db" "$1" "$log"
  local result figures
  result="$(run_wrk "http://127.0.0.1:$SERVER_PORT/api/logInfo" "$WORK/post.lua" "$2")"
  figures="$(writer_figures "$SERVER_PORT")"
  stop_server "$SERVER_PID" "$log"
  RESULT="$result $figures rows=$(count_rows "$db")"
}

run_postgres() {  # instances (1 or 2): sets RESULT; the instances share one database
  local name="bench_$1_$round"
  pg_sql postgres "CREATE DATABASE $name" >/dev/null
  local url="postgresql://arcane@127.0.0.1:$PG_PORT/$name"
  local pids=() ports=() logs=() i
  for i in $(seq "$1"); do
    logs+=("$WORK/arcane-pg$1-$i-$round.log")
    start_server "$url" full "${logs[-1]}"
    pids+=("$SERVER_PID")
    ports+=("$SERVER_PORT")
  done
  local conns=$(( CONNECTIONS / $1 )) outs=() figures=""
  for i in $(seq "$1"); do
    outs+=("$WORK/wrk-pg$1-$i-$round.out")
    run_wrk "http://127.0.0.1:${ports[$((i - 1))]}/api/logInfo" "$WORK/post.lua" "$conns" >"${outs[-1]}" &
  done
  wait_for_jobs
  for i in $(seq "$1"); do
    figures+="$(writer_figures "${ports[$((i - 1))]}") "
    stop_server "${pids[$((i - 1))]}" "${logs[$((i - 1))]}"
  done
  # One figure for the instances together: requests and rates add up, p99 is the worst.
  RESULT="$(awk -v rows="$(pg_sql "$name" 'SELECT count(*) FROM log_info')" '
    { for (f = 2; f <= NF; ++f) { split($f, kv, "="); v[kv[1]] = kv[2] }
      req += v["requests"]; rps += v["rps"]; non += v["non2xx"]; err += v["sockerr"]
      if (v["p99_us"] > p99) p99 = v["p99_us"]; if (v["p50_us"] > p50) p50 = v["p50_us"] }
    END { printf "RESULT requests=%d rps=%.1f p50_us=%d p99_us=%d non2xx=%d sockerr=%d rows=%d", req, rps, p50, p99, non, err, rows }
  ' "${outs[@]}") $figures"
}

wait_for_jobs() {  # waits for the wrk runs started in the background (not the servers)
  local job
  for job in $(jobs -p); do
    local keep=0 pid
    for pid in "${PIDS[@]}"; do [[ "$job" == "$pid" ]] && keep=1; done
    (( keep )) || wait "$job"
  done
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
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
describe() {  # label result [baseline]: one line of a round's report
  local line
  line="$(printf '  %-26s %8.0f req/s  p99 %6d us' "$1" "$(field "$2" rps)" "$(field "$2" p99_us)")"
  [[ -n "${3:-}" ]] && line+="$(printf '  x%s of nginx' "$(ratio "$(field "$2" rps)" "$(field "$3" rps)")")"
  [[ -n "$(field "$2" group)" ]] && line+="  writes/commit $(field "$2" group) (max $(field "$2" maxgroup)), commit $(field "$2" commit_us) us"
  [[ -n "$(field "$2" flushgroup)" ]] && line+=", writes/flush $(field "$2" flushgroup), flush $(field "$2" flush_us) us"
  echo "$line"
}

R_FULL=(); R_FEW=(); R_NORMAL=(); R_FN=(); R_PG1=(); R_PG2=(); P99_FULL=(); P99_PG1=(); P99_PG2=()
for round in $(seq "$ROUNDS"); do
  NGINX="$(run_wrk "http://127.0.0.1:$NGINX_PORT/answer.json" "$WORK/report.lua")"
  NGINX_FEW="$(run_wrk "http://127.0.0.1:$NGINX_PORT/answer.json" "$WORK/report.lua" "$FEW")"
  run_sqlite full "$CONNECTIONS"; FULL="$RESULT"; check_persisted "round $round FULL" "$FULL"
  run_sqlite full "$FEW"; FULL_FEW="$RESULT"; check_persisted "round $round FULL at $FEW" "$FULL_FEW"
  run_sqlite normal "$CONNECTIONS"; NORMAL="$RESULT"; check_persisted "round $round NORMAL" "$NORMAL"
  echo "round $round:"
  describe "nginx, $CONNECTIONS conns" "$NGINX"
  describe "SQLite FULL, $CONNECTIONS conns" "$FULL" "$NGINX"
  describe "SQLite NORMAL, $CONNECTIONS conns" "$NORMAL" "$NGINX"
  describe "nginx, $FEW conns" "$NGINX_FEW"
  describe "SQLite FULL, $FEW conns" "$FULL_FEW" "$NGINX_FEW"
  R_FULL+=("$(ratio "$(field "$FULL" rps)" "$(field "$NGINX" rps)")")
  R_NORMAL+=("$(ratio "$(field "$NORMAL" rps)" "$(field "$NGINX" rps)")")
  R_FEW+=("$(ratio "$(field "$FULL_FEW" rps)" "$(field "$NGINX_FEW" rps)")")
  R_FN+=("$(ratio "$(field "$FULL" rps)" "$(field "$NORMAL" rps)")")
  P99_FULL+=("$(field "$FULL" p99_us)")
  if [[ -n "$PG_PORT" ]]; then
    run_postgres 1; PG1="$RESULT"; check_persisted "round $round PostgreSQL" "$PG1"
    run_postgres 2; PG2="$RESULT"; check_persisted "round $round 2 x PostgreSQL" "$PG2"
    describe "PostgreSQL, 1 instance" "$PG1" "$NGINX"
    describe "PostgreSQL, 2 instances" "$PG2" "$NGINX"
    R_PG1+=("$(ratio "$(field "$PG1" rps)" "$(field "$NGINX" rps)")")
    R_PG2+=("$(ratio "$(field "$PG2" rps)" "$(field "$NGINX" rps)")")
    P99_PG1+=("$(field "$PG1" p99_us)")
    P99_PG2+=("$(field "$PG2" p99_us)")
  fi
done
kill -TERM "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true

stop_postgres

echo
echo "every answered record was stored in every run ($(nproc) cores; medians of $ROUNDS rounds)"
MISSED=0
target() {  # label value op limit
  local verdict=met
  awk -v v="$2" -v l="$4" "BEGIN { exit !(v $3 l) }" || { verdict=MISSED; MISSED=1; }
  printf '%-52s %8s  (target %s %s: %s)\n' "$1" "$2" "$3" "$4" "$verdict"
}
target "SQLite FULL / nginx, $CONNECTIONS connections:" "$(median "${R_FULL[@]}")" ">=" 0.5
target "SQLite FULL / nginx, $FEW connections:" "$(median "${R_FEW[@]}")" ">=" 0.25
target "SQLite FULL / NORMAL, $CONNECTIONS connections:" "$(median "${R_FN[@]}")" ">=" 0.8
target "SQLite FULL p99 at $CONNECTIONS connections, us:" "$(median "${P99_FULL[@]}")" "<" 2000
printf '%-52s %8s\n' "SQLite NORMAL / nginx, $CONNECTIONS connections:" "$(median "${R_NORMAL[@]}")"
if [[ -n "$PG_PORT" ]]; then
  printf '%-52s %8s  (p99 %s us)\n' "PostgreSQL, 1 instance / nginx:" "$(median "${R_PG1[@]}")" "$(median "${P99_PG1[@]}")"
  printf '%-52s %8s  (p99 %s us)\n' "PostgreSQL, 2 instances / nginx:" "$(median "${R_PG2[@]}")" "$(median "${P99_PG2[@]}")"
fi
if (( MISSED )) && [[ "${BENCH_STRICT:-0}" == 1 ]]; then exit 1; fi
exit 0
