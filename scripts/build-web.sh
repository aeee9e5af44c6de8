#!/usr/bin/env bash
# Builds the browser version of the game into build/web/: the page, its script, the wasm and the
# packed font. Installs what is missing and builds the libraries once per machine first.
# `cd build/web && node arcane-arena.js --headless ...` runs it headless too.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export NODE_PATH=/usr/share/nodejs
# em++ on Debian's python, not through a version manager's shim (its start-up comes with every
# compile).
[[ -x /usr/bin/python3 ]] && export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"
DEPS="$(./scripts/build-web-deps.sh | tail -1)"
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O2: emcc's -O3 takes longer for no measurable gain here. Warnings are not errors: the dev
# preset holds the code to that with GCC, and clang's extra ones must not stop the web build.
emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DARCANE_WERROR=OFF \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DARCANE_BUILD_TESTS=OFF -DARCANE_BUILD_BENCH=OFF -DARCANE_WEB_DEPS="${DEPS}" "${launcher[@]}" \
  >/dev/null
cmake --build build/web-build -j "${JOBS:-$(nproc)}" --target arcane-arena
rm -rf build/web
mkdir -p build/web
cp build/web-build/app/arcane-arena.{js,wasm,worker.js,data} web/index.html \
  web/arcane-arena-page.js build/web/
# Precompressed copies for clients that accept gzip.
for f in build/web/*.{wasm,js,data,html}; do gzip -9 -k -f -n "$f"; done
echo "build-web: build/web/ is ready ($(du -k build/web/arcane-arena.wasm | cut -f1) KiB wasm," \
  "$(du -k build/web/arcane-arena.wasm.gz | cut -f1) KiB gzipped)"
