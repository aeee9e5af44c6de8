// The browser's WebGL2, which is OpenGL ES 3.0: the shaders' common subset needs only another
// version line and default precisions.
#pragma once

#include <GLES3/gl3.h>

namespace engine::render {

/// The context the window asks for: OpenGL ES 3.0 is WebGL2.
inline constexpr int kContextMajor = 3;
inline constexpr int kContextMinor = 0;
inline constexpr bool kContextEs = true;

/// The lines every shader starts with.
inline constexpr const char* kShaderVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision mediump sampler2DArray;\nprecision highp sampler2DShadow;\n";

/// WebGL2 offers everything the renderer takes from GL 3.3.
inline int ContextGlVersion() { return 33; }

}  // namespace engine::render
