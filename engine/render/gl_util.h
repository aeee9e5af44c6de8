// Small owning wrappers over OpenGL names and the program builder. Internal to the front end;
// every call needs the window's GL 3.3 core context current on the calling thread.
#pragma once

#include <string>
#include <utility>

#include "gl_api.h"

namespace engine::render {

/// Owns one GL name and deletes it with `Delete` when it goes.
template <void (*Delete)(GLuint)>
class GlName {
 public:
  GlName() = default;
  explicit GlName(GLuint id) : mId(id) {}
  GlName(GlName&& o) noexcept : mId(std::exchange(o.mId, 0)) {}
  GlName& operator=(GlName&& o) noexcept {
    if (this != &o) {
      Reset();
      mId = std::exchange(o.mId, 0);
    }
    return *this;
  }
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
  ~GlName() { Reset(); }

  GLuint id() const { return mId; }
  void Reset() {
    if (mId != 0) Delete(mId);
    mId = 0;
  }

 private:
  GLuint mId = 0;
};

void DeleteBuffer(GLuint id);
void DeleteVertexArray(GLuint id);
void DeleteTexture(GLuint id);
void DeleteProgram(GLuint id);

using Buffer = GlName<DeleteBuffer>;
using VertexArray = GlName<DeleteVertexArray>;
using Texture = GlName<DeleteTexture>;
using Program = GlName<DeleteProgram>;

Buffer MakeBuffer();
VertexArray MakeVertexArray();
Texture MakeTexture();

void DeleteFramebuffer(GLuint id);
void DeleteRenderbuffer(GLuint id);
using Framebuffer = GlName<DeleteFramebuffer>;
using Renderbuffer = GlName<DeleteRenderbuffer>;
Framebuffer MakeFramebuffer();
Renderbuffer MakeRenderbuffer();

/// A colour texture (RGBA8, filtered, clamped) to draw into and sample from, with its
/// framebuffer and, when asked, a depth buffer. Remade by Resize when the size changes.
struct RenderTarget {
  Framebuffer framebuffer;
  Texture color;
  Renderbuffer depth;
  int width = 0;
  int height = 0;
  /// Makes the target `width` x `height` unless it is already; throws std::runtime_error when
  /// the driver refuses the framebuffer.
  void Resize(int width, int height, bool withDepth);
};

/// Compiles and links a vertex + fragment program from sources without a version line: the
/// context's (GLSL 3.30 core on desktop GL, GLSL ES 3.00 with high precision on GLES and WebGL2)
/// goes in front, then a `#define` line for each name in `defines` (space separated). Throws
/// std::runtime_error naming `name` and carrying the driver's log when a stage or the link fails.
Program BuildProgram(const char* name, const std::string& vertexSource,
                     const std::string& fragmentSource, const std::string& defines = {});

/// Location of a uniform that the program must have; throws naming both when it is missing.
GLint UniformLocation(const Program& program, const char* name);

/// Uploads `bytes` to `buffer` (bound to `target`), growing it when needed.
void Upload(GLenum target, const Buffer& buffer, const void* data, std::size_t bytes,
            std::size_t& capacity);

}  // namespace engine::render
