#!/usr/bin/env bash
# The profile crash test's long form: the game's save path is killed with SIGKILL at KILLS random
# moments (default 1000); after each kill the profile must pass SQLite's integrity check and hold
# every save that had returned. The test command runs the short form (50 kills).
# Usage: scripts/profile_crash.sh [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
KILLS="${1:-1000}"
[[ "$KILLS" =~ ^[0-9]+$ ]] && (( KILLS >= 1 && KILLS <= 100000 )) ||
  { echo "profile_crash: KILLS must be 1..100000" >&2; exit 2; }
./scripts/install-deps.sh
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${JOBS:-$(nproc)}" --target crash_tests
ARCANE_CRASH_KILLS="$KILLS" ARCANE_BINARY_DIR="$PWD/build/dev" \
  exec ./build/dev/tests/crash_tests --gtest_filter='ProfileCrash.*'
