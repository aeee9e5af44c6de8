#!/usr/bin/env bash
# Builds and runs every test: the dev build, then AddressSanitizer+UBSan, then ThreadSanitizer for
# the threaded test binaries (folders under tests/ holding a THREADED marker), then each fuzzer
# for a few seconds from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/check-includes.sh

JOBS="${JOBS:-$(nproc)}"
export CTEST_OUTPUT_ON_FAILURE=1
# GL tests under ASan report Mesa's own small leaks; the render tests set their own options.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_preset() {
  local preset="$1"
  shift
  echo "== ${preset}: configure and build"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${JOBS}" "$@"
  echo "== ${preset}: test"
  ctest --preset "${preset}" -j "${JOBS}"
}

run_preset dev
run_preset asan

threaded_targets=()
while IFS= read -r marker; do
  dir="$(dirname "${marker#tests/}")"
  threaded_targets+=("${dir//\//_}_tests")
done < <(find tests -name THREADED | sort)
if ((${#threaded_targets[@]} > 0)); then
  run_preset tsan --target "${threaded_targets[@]}"
fi
echo "== fuzz: each fuzzer briefly from its seed corpus"
FUZZ_PARALLEL="${JOBS}" ./scripts/fuzz.sh 10
echo "== all tests passed"
