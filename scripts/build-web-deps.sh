#!/usr/bin/env bash
# Builds the web build's libraries (SDL2, SDL2_mixer, Bullet's collision part, SQLite) with
# Debian's emscripten from Debian's own source packages, once per machine: the result lives in
# ${XDG_CACHE_HOME:-$HOME/.cache}/arcane-arena/web-deps-<key>, keyed by the source versions, the
# compiler's version and this script, and a later run only prints that folder.
# Prints the folder (holding include/ and lib/) on its last line.
#
# Each library is compiled straight with emcc from its own sources rather than through its build
# system: SDL2's configure checks alone take minutes under emcc, while its sources ship a config
# header for emscripten. On 2 cores the whole build takes about half a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

export NODE_PATH=/usr/share/nodejs
# Debian's emscripten runs on Debian's python; a version manager's shim first in PATH only adds
# its own start-up to each of the few hundred compiles.
[[ -x /usr/bin/python3 ]] && export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"
JOBS="${JOBS:-$(nproc)}"

# The source versions are those of the host's own -dev packages, so both builds use one release.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
SDL_V="$(source_version libsdl2-dev)"
MIXER_V="$(source_version libsdl2-mixer-dev)"
BULLET_V="$(source_version libbullet-dev)"
SQLITE_V="$(source_version libsqlite3-dev)"
EMCC_V="$(dpkg-query -W -f='${Version}' emscripten)"
RECIPE="$(sha256sum "$0" | cut -c1-12)"
KEY="sdl2-${SDL_V}_mixer-${MIXER_V}_bullet-${BULLET_V}_sqlite-${SQLITE_V}_emcc-${EMCC_V}_${RECIPE}"
KEY="${KEY//[^A-Za-z0-9._-]/_}"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/arcane-arena"
OUT="${CACHE}/web-deps-${KEY}"
if [[ -f "${OUT}/done" ]]; then
  echo "${OUT}"
  exit 0
fi

WORK="$(mktemp -d "${CACHE}/web-deps-build.XXXXXX" 2>/dev/null || { mkdir -p "${CACHE}" && mktemp -d "${CACHE}/web-deps-build.XXXXXX"; })"
trap 'rm -rf "${WORK}"' EXIT
STAGE="${WORK}/out"
mkdir -p "${STAGE}/include" "${STAGE}/lib" "${WORK}/apt/lists/partial" \
  "${WORK}/apt/cache/archives/partial" "${WORK}/apt/sources.d" "${WORK}/src"

# A private apt configuration with deb-src entries for the machine's own Debian sources, so the
# host's apt state is left alone and no mirror is named here.
{
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done
} >"${WORK}/apt/sources.d/src.sources"
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -nE 's/^deb[[:space:]]+/deb-src /p' "$f"
  done
} >"${WORK}/apt/sources.d/src.list"
: >"${WORK}/apt/empty.list"
APT=(apt-get -q -o "Dir::Etc::SourceList=${WORK}/apt/empty.list"
  -o "Dir::Etc::SourceParts=${WORK}/apt/sources.d" -o "Dir::State::Lists=${WORK}/apt/lists"
  -o "Dir::Cache=${WORK}/apt/cache" -o "APT::Sandbox::User=root")
echo "web-deps: fetching Debian's sources into ${WORK}" >&2
"${APT[@]}" update >"${WORK}/apt.log" 2>&1 || { cat "${WORK}/apt.log" >&2; exit 1; }
(cd "${WORK}/src" && "${APT[@]}" source --download-only "libsdl2=${SDL_V}" \
  "libsdl2-mixer=${MIXER_V}" "bullet=${BULLET_V}" "sqlite3=${SQLITE_V}" >>"${WORK}/apt.log" 2>&1) ||
  { cat "${WORK}/apt.log" >&2; exit 1; }
echo "web-deps: sources fetched after ${SECONDS} s" >&2
for t in "${WORK}"/src/*.orig.tar.*; do
  [[ "$t" == *orig-www* ]] || tar -xf "$t" -C "${WORK}/src" # (not SQLite's web site)
done
SDL="$(echo "${WORK}"/src/SDL2-*/)"
MIXER="$(echo "${WORK}"/src/SDL2_mixer-*/)"
BULLET="$(echo "${WORK}"/src/bullet3-*/)"
SQLITE="$(echo "${WORK}"/src/sqlite3-*/)"

# The game links with -pthread: every object must be built for shared memory too.
CFLAGS=(-O2 -pthread -fPIC -w)

echo "web-deps: SDL2, SDL2_mixer, Bullet, SQLite" >&2
# SDL2: the subsystems its emscripten config enables (the others' sources compile to nothing).
sdl_dirs=(. atomic audio audio/disk audio/dummy audio/emscripten cpuinfo dynapi events file
  filesystem/emscripten haptic haptic/dummy hidapi joystick joystick/emscripten libm loadso/dlopen
  locale locale/emscripten misc misc/emscripten power power/emscripten render render/opengles2
  render/software sensor sensor/dummy stdlib thread thread/pthread timer timer/unix video
  video/emscripten video/yuv2rgb)
sdl_srcs=()
for d in "${sdl_dirs[@]}"; do sdl_srcs+=("${SDL}src/${d}"/*.c); done
# Each library's sources are shared out among JOBS emcc runs, each compiling its share in one
# call into a folder of its own: emcc's python start-up, paid once per call, costs about as much
# as compiling a small C file, so one call per file would double SDL2's time. (ccache cannot
# cache such calls; the finished libraries are kept whole in the cache folder instead.)
run_compile() {
  local lib="$1" tool="$2"
  shift 2
  local flags=()
  while [[ "$1" != "--" ]]; do flags+=("$1"); shift; done
  shift
  local objdir="${WORK}/obj/${lib%.a}"
  local -a shares=() pids=() files=()
  local i=0 src
  # An archive keeps one member per file name: two sources of one name would lose one.
  local twice
  twice="$(printf '%s\n' "$@" | xargs -n1 basename | sort | uniq -d)"
  [[ -z "${twice}" ]] || { echo "web-deps: ${lib}: sources share a name: ${twice}" >&2; exit 1; }
  for src in "$@"; do
    shares[i % JOBS]+="${src}"$'\n'
    i=$((i + 1))
  done
  for i in "${!shares[@]}"; do
    mkdir -p "${objdir}/${i}"
    mapfile -t files <<<"${shares[i]%$'\n'}"
    (cd "${objdir}/${i}" && exec "${tool}" "${flags[@]}" -c "${files[@]}") \
      >"${objdir}/${i}.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[i]}"; then
      echo "web-deps: compiling ${lib} failed" >&2
      tail -50 "${objdir}/${i}.log" >&2
      exit 1
    fi
  done
  emar rcs "${STAGE}/lib/${lib}" "${objdir}"/*/*.o
  echo "web-deps: ${lib} done after ${SECONDS} s" >&2
}

run_compile libSDL2.a emcc "${CFLAGS[@]}" -I"${SDL}include" \
  -- "${sdl_srcs[@]}" &
sdl_pid=$!

run_compile libSDL2_mixer.a emcc "${CFLAGS[@]}" -I"${SDL}include" -I"${MIXER}include" \
  -I"${MIXER}src" -I"${MIXER}src/codecs" -DMUSIC_WAV -- "${MIXER}"src/*.c \
  "${MIXER}src/codecs/load_aiff.c" "${MIXER}src/codecs/load_voc.c" \
  "${MIXER}src/codecs/music_wav.c" "${MIXER}src/codecs/mp3utils.c" &
mixer_pid=$!

# Bullet: the collision library and its maths, each as the single source file it ships.
run_compile libBullet.a em++ "${CFLAGS[@]}" -I"${BULLET}src" -- \
  "${BULLET}src/btBulletCollisionAll.cpp" "${BULLET}src/btLinearMathAll.cpp" &
bullet_pid=$!

# SQLite: its amalgamation comes from its own makefile (which needs tclsh), natively; the makefile
# it ships for Linux needs no configure run.
mkdir -p "${WORK}/sqlite"
make -C "${WORK}/sqlite" -f "${SQLITE}Makefile.linux-gcc" TOP="${SQLITE%/}" sqlite3.c \
  >"${WORK}/sqlite-make.log" 2>&1 || { tail -30 "${WORK}/sqlite-make.log" >&2; exit 1; }
echo "web-deps: sqlite3.c made after ${SECONDS} s" >&2
run_compile libsqlite3.a emcc "${CFLAGS[@]}" -DSQLITE_THREADSAFE=1 \
  -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 -- "${WORK}/sqlite/sqlite3.c"

wait "${sdl_pid}"
wait "${mixer_pid}"
wait "${bullet_pid}"

cp -r "${SDL}include" "${STAGE}/include/SDL2"
cp "${MIXER}include/SDL_mixer.h" "${STAGE}/include/SDL2/"
mkdir -p "${STAGE}/include/bullet"
(cd "${BULLET}src" && find BulletCollision LinearMath -name '*.h' -exec cp --parents -t \
  "${STAGE}/include/bullet/" {} + && cp btBulletCollisionCommon.h "${STAGE}/include/bullet/")
cp "${WORK}/sqlite/sqlite3.h" "${WORK}/sqlite/sqlite3ext.h" "${STAGE}/include/"
touch "${STAGE}/done"

rm -rf "${OUT}"
mv "${STAGE}" "${OUT}"
echo "${OUT}"
