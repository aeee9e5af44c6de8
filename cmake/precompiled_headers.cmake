# Precompiled headers: most of a source file's compile time here is spent parsing the standard
# library and the third-party headers (nlohmann/json, fmt, spdlog, glm; Asio and Beast on the
# network side), not our own code. Each set below is parsed once per build and shared by every
# target whose flags match (REUSE_FROM). Only headers from outside the tree go in, so editing
# our own headers never rebuilds a precompiled one.
#
# GCC, and em++ for the browser build; the fuzz build (clang) is small.
option(ARCANE_PCH "Precompile the standard and third-party headers (GCC, em++)" ON)

set(ARCANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept>
  <string> <string_view> <thread> <unordered_map> <utility> <vector>)
# What the engine's public headers bring to every layer above it.
set(ARCANE_PCH_ENGINE ${ARCANE_PCH_STD}
  <fmt/format.h> <nlohmann/json.hpp> <spdlog/spdlog.h>
  <glm/glm.hpp> <glm/gtc/matrix_transform.hpp> <glm/gtc/quaternion.hpp>)
set(ARCANE_PCH_NETWORK
  <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/post.hpp>
  <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
  <boost/beast/core.hpp> <boost/beast/http.hpp> <boost/beast/websocket.hpp>)
set(ARCANE_PCH_TESTS ${ARCANE_PCH_ENGINE} <gtest/gtest.h> <gmock/gmock.h>)
set(ARCANE_PCH_SERVER ${ARCANE_PCH_STD} <fmt/format.h> <nlohmann/json.hpp> ${ARCANE_PCH_NETWORK})

if(ARCANE_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT EMSCRIPTEN)
  set(ARCANE_PCH OFF)
endif()

# fmt compiles itself at -Og in unoptimised builds (a push_options/pop_options pragma pair), and
# GCC does not restore the saved options when it loads a precompiled header: every file would be
# built as if optimised (__OPTIMIZE__ set, stb's SSE2 code no longer compiles). Unoptimised builds
# leave fmt and spdlog, which includes it, out.
string(TOUPPER "${CMAKE_BUILD_TYPE}" arcane_config)
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${arcane_config}}" MATCHES "-O[1-3gsz]|-Ofast")
  foreach(set ARCANE_PCH_ENGINE ARCANE_PCH_TESTS ARCANE_PCH_SERVER)
    list(REMOVE_ITEM ${set} <fmt/format.h> <spdlog/spdlog.h>)
  endforeach()
endif()

# arcane_precompile(TARGET HEADERS...): TARGET builds its own precompiled header from HEADERS.
function(arcane_precompile target)
  if(ARCANE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang stamps the header's build time into it, which ccache cannot hash.
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()

# arcane_precompile_reuse(TARGET FROM): TARGET's sources use FROM's precompiled header; both must
# be compiled with the same definitions and code generation flags.
function(arcane_precompile_reuse target from)
  if(ARCANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
