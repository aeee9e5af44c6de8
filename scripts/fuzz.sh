#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan, UBSan) and runs each one for a
# bounded time, starting from its seed corpus in fuzz/corpus/<name>/. The seed corpus is only
# read: what a run discovers goes to a scratch folder (kept with FUZZ_KEEP=1).
#
# Usage: scripts/fuzz.sh [SECONDS]        seconds per fuzzer, default 60
# Environment: FUZZ_RUNS=N      stop each fuzzer after N executions instead (SECONDS still caps)
#              FUZZ_ONLY=name   run only this fuzzer (e.g. query)
#              FUZZ_PARALLEL=N  run N fuzzers at once (default 1)
#              FUZZ_RSS_MB      memory limit per fuzzer (default 2048); past it counts as a fault
# Prints one line per fuzzer (executions, peak memory early and at the end) and exits 1 when any
# found a crash, a sanitizer report, a leak or ran out of memory; the reproducer and the log stay
# under build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

SECONDS_EACH="${1:-60}"
[[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] && (( SECONDS_EACH >= 1 && SECONDS_EACH <= 86400 )) ||
  { echo "fuzz: SECONDS must be 1..86400" >&2; exit 2; }
RUNS="${FUZZ_RUNS:-0}"
PARALLEL="${FUZZ_PARALLEL:-1}"
RSS_MB="${FUZZ_RSS_MB:-2048}"
JOBS="${JOBS:-$(nproc)}"

./scripts/install-deps.sh
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target fuzzers

FINDINGS="$ROOT/build/fuzz/findings"
mkdir -p "$FINDINGS"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/arcane-fuzz.XXXXXX")"
if [[ "${FUZZ_KEEP:-0}" != 1 ]]; then trap 'rm -rf "$SCRATCH"' EXIT; fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {  # name: runs one fuzzer, prints its summary line, returns its exit code
  local name="$1" bin="$ROOT/build/fuzz/fuzz/${1}_fuzz" log="$SCRATCH/$1.log"
  mkdir -p "$SCRATCH/$name"
  local args=(-max_total_time="$SECONDS_EACH" -rss_limit_mb="$RSS_MB" -print_final_stats=1
              -artifact_prefix="$FINDINGS/${name}-" -timeout=10)
  (( RUNS > 0 )) && args+=(-runs="$RUNS")
  local rc=0
  "$bin" "${args[@]}" "$SCRATCH/$name" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  # libFuzzer's status lines carry the process's resident memory so far ("#N ... rss: 41Mb").
  # ASan keeps freed memory in quarantine for a while, so memory rises at first; the figure at a
  # tenth of the run against the last one shows whether it kept growing after that.
  local execs early last
  execs="$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  early="$(awk -v total="${execs//\?/0}" '/^#[0-9]+/ && / rss: / {
             n = substr($1, 2) + 0; if (n * 10 >= total) { for (i = 1; i <= NF; i++) if ($i == "rss:") { print $(i + 1) + 0; exit } } }' "$log")"
  last="$(grep -oE 'stat::peak_rss_mb: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)"
  if (( rc == 0 )); then
    echo "fuzz: $name: ok, ${execs} executions, rss ${early:-?} MB at a tenth of the run, ${last:-?} MB at the end"
  else
    cp "$log" "$FINDINGS/${name}.log"
    echo "fuzz: $name: FAILED (exit $rc) after ${execs} executions; see $FINDINGS/${name}.log"
    grep -E 'ERROR:|SUMMARY:|runtime error' "$log" | head -5 | sed 's/^/fuzz:   /'
  fi
  return "$rc"
}

names=()
for src in fuzz/*_fuzz.cpp; do
  n="$(basename "$src" _fuzz.cpp)"
  [[ -z "${FUZZ_ONLY:-}" || "$FUZZ_ONLY" == "$n" ]] && names+=("$n")
done
((${#names[@]} > 0)) || { echo "fuzz: no fuzzer named ${FUZZ_ONLY:-}" >&2; exit 2; }

failed=0
running=0
for n in "${names[@]}"; do
  if (( running >= PARALLEL )); then
    wait -n || failed=1
    running=$(( running - 1 ))
  fi
  run_one "$n" &
  running=$(( running + 1 ))
done
while (( running > 0 )); do
  wait -n || failed=1
  running=$(( running - 1 ))
done
exit "$failed"
