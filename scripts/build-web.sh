#!/usr/bin/env bash
# Builds the browser version of the game into build/web/: the page, its script, the wasm and the
# packed font. Installs what is missing and builds the libraries once per machine first.
# `node build/web/arcane-arena.js --headless ...` runs it headless too.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export NODE_PATH=/usr/share/nodejs
DEPS="$(./scripts/build-web-deps.sh | tail -1)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DARCANE_WERROR=ON \
  -DARCANE_BUILD_TESTS=OFF -DARCANE_BUILD_BENCH=OFF -DARCANE_WEB_DEPS="${DEPS}" "${launcher[@]}" >/dev/null
cmake --build build/web-build -j "${JOBS:-$(nproc)}" --target arcane-arena
mkdir -p build/web
cp build/web-build/app/arcane-arena.js build/web-build/app/arcane-arena.wasm \
  build/web-build/app/arcane-arena.worker.js build/web-build/app/arcane-arena.data build/web/
cp web/index.html build/web/
# Precompressed copies for clients that accept gzip.
for f in build/web/*.wasm build/web/*.js build/web/*.data; do gzip -9 -k -f "$f"; done
echo "build-web: build/web/ is ready"
