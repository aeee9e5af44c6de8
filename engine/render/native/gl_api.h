// The desktop's OpenGL: libepoxy's loader for a GL 3.3 core context.
#pragma once

#include <epoxy/gl.h>

namespace engine::render {

/// The context the window asks for.
inline constexpr int kContextMajor = 3;
inline constexpr int kContextMinor = 3;
inline constexpr bool kContextEs = false;

/// The lines every shader starts with.
inline constexpr const char* kShaderVersion = "#version 330 core\n";

/// The context's GL version times ten (33 for 3.3).
inline int ContextGlVersion() { return epoxy_gl_version(); }

}  // namespace engine::render
