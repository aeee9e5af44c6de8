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
#              FUZZ_HEAP_GROWTH_MB  live-heap growth allowed after the first tenth (default 16)
# Prints one line per fuzzer and exits 1 when any found a crash, a sanitizer report, a leak, ran
# out of memory or kept memory from input to input; the reproducer and the log stay under
# build/fuzz/findings/.
#
# Memory: resident memory rises for a long while in a healthy run, for ASan's reasons. Freed
# blocks wait in a quarantine (256 MB) spread over the allocator's size classes, a spread that
# widens as inputs grow longer; and ASan files every allocation's stack in a table it never
# empties, where a message string libstdc++ allocates for std::runtime_error (libstdc++ keeps no
# frame pointers, so the fast unwinder takes a heap address for a return address) makes a new
# entry nearly every time. So each line shows resident memory at a tenth, half and the end of
# the run beside the live heap (what the program holds, sampled by fuzz/heap_watch.cpp) and that
# table's size. The live heap is what is judged: past the first tenth it may grow by
# FUZZ_HEAP_GROWTH_MB at most (libFuzzer's in-memory corpus, 1 to 3 KB a unit, is well
# inside that), else the code keeps something per input.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

SECONDS_EACH="${1:-60}"
[[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] && (( SECONDS_EACH >= 1 && SECONDS_EACH <= 86400 )) ||
  { echo "fuzz: SECONDS must be 1..86400" >&2; exit 2; }
RUNS="${FUZZ_RUNS:-0}"
PARALLEL="${FUZZ_PARALLEL:-1}"
RSS_MB="${FUZZ_RSS_MB:-2048}"
HEAP_GROWTH_MB="${FUZZ_HEAP_GROWTH_MB:-16}"
JOBS="${JOBS:-$(nproc)}"

./scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target fuzzers

FINDINGS="$ROOT/build/fuzz/findings"
mkdir -p "$FINDINGS"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/arcane-fuzz.XXXXXX")"
if [[ "${FUZZ_KEEP:-0}" != 1 ]]; then trap 'rm -rf "$SCRATCH"' EXIT; fi

# print_stats at exit gives the size of ASan's stack table for the report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:atexit=1:print_stats=1}"
export FUZZ_HEAP_SECONDS="${FUZZ_HEAP_SECONDS:-2}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Reads a fuzzer's log: libFuzzer's status lines ("#N ... corp: U/S ...") give the executions so
# far, heap_watch's lines ("heap: live X KB, resident Y KB") the memory at that moment. Prints
# "resident10 resident50 residentEnd live10 live50 liveEnd units" in MB ("?" where no sample).
memory_marks() {
  awk -v total="$2" '
    /^#[0-9]+/ { n = substr($1, 2) + 0
                 for (i = 1; i <= NF; i++) if ($i == "corp:") { split($(i + 1), c, "/"); units = c[1] } }
    /^heap: live / { k++; live[k] = $3 / 1024; res[k] = $6 / 1024; at[k] = n }
    END {
      for (j = 1; j <= k; j++) { if (!a && at[j] * 10 >= total) a = j; if (!b && at[j] * 2 >= total) b = j }
      printf "%s %s %s %s %s %s %s\n",
        a ? int(res[a]) : "?", b ? int(res[b]) : "?", k ? int(res[k]) : "?",
        a ? sprintf("%.1f", live[a]) : "?", b ? sprintf("%.1f", live[b]) : "?",
        k ? sprintf("%.1f", live[k]) : "?", units ? units : "?"
      # Growth is judged only between two distinct samples past the first tenth.
      if (a && k > a) printf "growth %.1f\n", live[k] - live[a]
    }' "$1"
}

run_one() {  # name: runs one fuzzer, prints its summary line, returns its exit code
  local name="$1" bin="$ROOT/build/fuzz/fuzz/${1}_fuzz" log="$SCRATCH/$1.log"
  mkdir -p "$SCRATCH/$name"
  local args=(-max_total_time="$SECONDS_EACH" -rss_limit_mb="$RSS_MB" -print_final_stats=1
              -artifact_prefix="$FINDINGS/${name}-" -timeout=10)
  (( RUNS > 0 )) && args+=(-runs="$RUNS")
  local rc=0 started
  started="$(date +%s)"
  "$bin" "${args[@]}" "$SCRATCH/$name" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  local took=$(( $(date +%s) - started ))
  local execs rate depot marks growth r10 r50 rend l10 l50 lend units
  execs="$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  rate="$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  depot="$(grep -oE 'StackDepot: [0-9]+ ids; [0-9]+M' "$log" | grep -oE '[0-9]+M$' || echo '?')"
  marks="$(memory_marks "$log" "${execs//\?/0}")"
  growth="$(sed -n 's/^growth //p' <<<"$marks")"
  read -r r10 r50 rend l10 l50 lend units <<<"$(head -1 <<<"$marks")"
  local summary="${execs} executions in ${took} s (${rate}/s), corpus ${units} units;"
  summary+=" resident MB at 1/10, 1/2, end: ${r10}, ${r50}, ${rend};"
  summary+=" live heap MB: ${l10}, ${l50}, ${lend}; ASan stack table ${depot}B"
  if (( rc == 0 )) && [[ -n "$growth" ]] &&
     awk -v g="$growth" -v max="$HEAP_GROWTH_MB" 'BEGIN { exit !(g > max) }'; then
    rc=3
    cp "$log" "$FINDINGS/${name}.log"
    echo "fuzz: $name: FAILED: the live heap grew ${growth} MB after the first tenth of the run" \
         "(more than ${HEAP_GROWTH_MB}); ${summary}"
    return "$rc"
  fi
  if (( rc == 0 )) && [[ "$execs" == "?" ]]; then
    # libFuzzer prints its final statistics on every normal exit: without them (a full disk cut
    # the log, say) nothing here can be judged.
    rc=4
    echo "fuzz: $name: FAILED: its log has no final statistics (the log may be cut short:" \
         "is the disk full?); ${summary}"
    return "$rc"
  fi
  if (( rc == 0 )); then
    echo "fuzz: $name: ok, ${summary}"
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
