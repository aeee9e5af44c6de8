#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and benchmarks with.
# Quick when everything is present: it asks dpkg first and only calls apt-get for what is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  ccache mold  # the compiler cache and the linker the build uses when they are there
  libglm-dev libbullet-dev libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libboost1.81-dev
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libstb-dev libgl1-mesa-dri libegl-dev
  libspdlog-dev libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  fonts-dejavu-core xvfb xauth
  xdotool  # the window test types keys and moves the pointer in its own Xvfb
  # The server's PostgreSQL store and the tests' private PostgreSQL and RabbitMQ (STOMP) instances.
  libpq-dev postgresql rabbitmq-server
  # The simulator's report test opens the report in a headless browser.
  chromium
  clang libclang-rt-14-dev  # the fuzzers: libFuzzer with ASan and UBSan
  clang-format-14  # the format check: the same major version as the build's clang
  # The web build (SQLite's amalgamation is made with tclsh) and its tests (python3 reads the
  # server's store; Node.js with its npm is the machine's own).
  emscripten tcl python3
)
# Load generators, the baseline web server and an HTTP client for the server benchmarks.
if [[ "${ARCANE_BENCH_DEPS:-0}" == 1 ]]; then
  PACKAGES+=(wrk nginx-light curl)
  PACKAGES+=(python3 sqlite3)  # the soak benchmark's STOMP clients and record counts
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [[ "$(id -u)" != 0 ]]; then
  SUDO="sudo"
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
