# The web build (emscripten): the libraries the native build finds as Debian packages come from
# scripts/build-web-deps.sh (ARCANE_WEB_DEPS, compiled with emcc) or, when header-only, from
# Debian's own headers through a folder of links; each gets the imported target name the native
# build uses, so the libraries' CMake files stay the same for both platforms.
if(NOT ARCANE_WEB_DEPS OR NOT EXISTS "${ARCANE_WEB_DEPS}/done")
  message(FATAL_ERROR "ARCANE_WEB_DEPS must name the folder scripts/build-web-deps.sh prints")
endif()

# Only the libraries' own folders: all of /usr/include would bring the host's C library headers.
set(ARCANE_WEB_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${ARCANE_WEB_HEADERS}")
foreach(dir glm nlohmann fmt spdlog CLI boost stb)
  file(CREATE_LINK "/usr/include/${dir}" "${ARCANE_WEB_HEADERS}/${dir}" SYMBOLIC)
endforeach()

# Threads, exceptions and the coroutines' symmetric transfer for every object of the build.
# The browser's fetch, WebSocket, Intl and WebGL2 stand in for these; their users' sources are
# the ones replaced below.
foreach(name CURL::libcurl ICU::uc ICU::i18n PkgConfig::EPOXY)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
endforeach()
# Desktop backends whose browser counterparts live in a web/ folder beside them.
set(ARCANE_WEB_REPLACES
  ${CMAKE_SOURCE_DIR}/engine/platform/http_client.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/websocket_client.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/region_name.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/file_link.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/pop_up.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/profile_sync.cpp
  ${CMAKE_SOURCE_DIR}/engine/render/window_app.cpp)

set(ARCANE_WEB_FLAGS -pthread -fexceptions -mtail-call)
# Only the coroutines' transfers are tail calls: clang 14 also turns plain calls in tail position
# into tail calls, and one that passes a struct by value (copied into the caller's frame) lets the
# callee read that copy after the frame is gone: a knock-back lost half its push that way.
add_compile_options(-fno-optimize-sibling-calls)
# The coroutine shim below is the deprecated spelling clang 14 still reads.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_compile_options(${ARCANE_WEB_FLAGS})
add_link_options(${ARCANE_WEB_FLAGS})
# std::experimental's coroutines under their standard names, for libc++ 13.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/cmake/web/include")

function(arcane_web_library name)
  cmake_parse_arguments(ARG "" "" "INCLUDE;LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(ARG_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ARG_INCLUDE}")
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDE}")
  endif()
  if(ARG_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_LIBS}")
  endif()
  if(ARG_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
  endif()
endfunction()

set(D "${ARCANE_WEB_DEPS}")
arcane_web_library(Threads::Threads)
arcane_web_library(glm::glm INCLUDE "${ARCANE_WEB_HEADERS}")
arcane_web_library(nlohmann_json::nlohmann_json INCLUDE "${ARCANE_WEB_HEADERS}")
arcane_web_library(fmt::fmt INCLUDE "${ARCANE_WEB_HEADERS}" DEFINES FMT_HEADER_ONLY)
arcane_web_library(spdlog::spdlog INCLUDE "${ARCANE_WEB_HEADERS}" LIBS fmt::fmt)
arcane_web_library(CLI11::CLI11 INCLUDE "${ARCANE_WEB_HEADERS}")
arcane_web_library(Boost::headers INCLUDE "${ARCANE_WEB_HEADERS}")
arcane_web_library(SQLite::SQLite3 INCLUDE "${D}/include" LIBS "${D}/lib/libsqlite3.a")
arcane_web_library(PkgConfig::BULLET INCLUDE "${D}/include/bullet" LIBS "${D}/lib/libBullet.a")
arcane_web_library(SDL2::SDL2 INCLUDE "${D}/include/SDL2" LIBS "${D}/lib/libSDL2.a")
arcane_web_library(SDL2_mixer::SDL2_mixer INCLUDE "${D}/include/SDL2"
                   LIBS "${D}/lib/libSDL2_mixer.a;SDL2::SDL2")

include_directories(${CMAKE_SOURCE_DIR})
add_subdirectory(engine)
add_subdirectory(game)
add_subdirectory(content)
add_subdirectory(app)

# The page runs the game's threads from workers started before main, on shared memory that
# grows; the font travels packed beside the wasm. EXIT_RUNTIME lets a headless run under Node end
# with main's exit code.
set(ARCANE_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
target_link_options(arcane-arena PRIVATE
  -Wno-pthreads-mem-growth -sPTHREAD_POOL_SIZE=12 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB -sMAXIMUM_MEMORY=1GB
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFETCH=1 -lwebsocket.js -lidbfs.js -lnodefs.js
  -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=web,worker,node
  # SDL2's audio code calls dynCall from its JavaScript (named in a file: "$" meets a shell).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web/library-funcs.json"
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/web/runtime-node.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/runtime-pre.js"
  "SHELL:--preload-file ${ARCANE_WEB_FONT}@${ARCANE_WEB_FONT}")
# Relinked when a script it carries changes.
set_property(TARGET arcane-arena APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/runtime-node.js ${CMAKE_SOURCE_DIR}/web/runtime-pre.js
  ${CMAKE_SOURCE_DIR}/cmake/web/library-funcs.json)
