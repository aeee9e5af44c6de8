#!/usr/bin/env bash
# Builds and runs every test: the dev build, then AddressSanitizer+UBSan, then ThreadSanitizer for
# the threaded test binaries (folders under tests/ holding a THREADED marker), then each fuzzer
# for a few seconds from its seed corpus. Ends with one line per stage and its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
export CTEST_OUTPUT_ON_FAILURE=1
# GL tests under ASan report Mesa's own small leaks; the render tests set their own options.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# stage NAME COMMAND...: runs COMMAND as one named stage of the table printed at the end (also
# when a stage fails, so the table shows where it stopped).
stage_lines=()
stage() {
  local name="$1" started=${SECONDS} rc=0
  shift
  echo "== ${name}"
  "$@" || rc=$?
  local took=$((SECONDS - started)) result="ok"
  ((rc == 0)) || result="FAILED (exit ${rc})"
  stage_lines+=("$(printf '%-26s %4d:%02d  %s' "${name}" $((took / 60)) $((took % 60)) "${result}")")
  return "${rc}"
}
print_stages() {
  ((${#stage_lines[@]} > 0)) || return 0
  echo "== stages (wall time, ${JOBS} jobs)"
  printf '%s\n' "${stage_lines[@]}"
  printf '%-26s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
trap print_stages EXIT

# Under CI (CI=true) the dev build keeps line tables only, as the sanitizer builds do: failures
# still show file:line, and the build takes a quarter less. A developer's dev build keeps -g.
dev_configure=()
case "${CI:-}" in
  "" | 0 | false) ;;
  *) dev_configure=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG") ;;
esac

# Steps are chained with &&: set -e does not reach into a function that stage calls under ||.
build() {  # PRESET [cmake --build arguments...]
  local preset="$1" configure=()
  shift
  if [[ "${preset}" == dev ]]; then configure=("${dev_configure[@]}"); fi
  cmake --preset "${preset}" "${configure[@]}" >/dev/null &&
    cmake --build --preset "${preset}" -j "${JOBS}" "$@"
}
run_tests() {  # PRESET
  ctest --preset "$1" -j "${JOBS}"
}

stage "install-deps" ./scripts/install-deps.sh
stage "include order" ./scripts/check-includes.sh
stage "format" ./scripts/check-format.sh

stage "dev: configure and build" build dev
stage "dev: test" run_tests dev
# The server's slow-reader load test once more on its own, to print its figures.
stage "dev: server load figures" ./build/dev/tests/server_tests --gtest_filter='SlowReaders.*'
stage "asan: configure and build" build asan
stage "asan: test" run_tests asan

threaded_targets=()
while IFS= read -r marker; do
  dir="$(dirname "${marker#tests/}")"
  threaded_targets+=("${dir//\//_}_tests")
done < <(find tests -name THREADED | sort)
if ((${#threaded_targets[@]} > 0)); then
  stage "tsan: configure and build" build tsan --target "${threaded_targets[@]}"
  stage "tsan: test" run_tests tsan
fi
# The browser build, in headless Chromium and under Node, against the dev build's server and game.
web_tests() {
  npm install --prefix tests/web --no-package-lock --no-audit --no-fund >/dev/null &&
    ARCANE_SERVER_BIN=build/dev/server/arcane-server ARCANE_NATIVE_BIN=build/dev/app/arcane-arena \
      node --test --test-concurrency=1 tests/web/
}
stage "web: build" ./scripts/build-web.sh
stage "web: test" web_tests
stage "fuzz: configure and build" build fuzz --target fuzzers
# Each fuzzer briefly from its seed corpus.
stage "fuzz: run" env FUZZ_PARALLEL="${JOBS}" ./scripts/fuzz.sh 10
echo "== all tests passed"
