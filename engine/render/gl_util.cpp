/*
 * Creates and frees OpenGL objects one name at a time, and builds render targets, shader programs
 * and buffer uploads on top of them. The Make functions put a freshly generated name straight into
 * a GlName wrapper, which calls the matching Delete function when it is reassigned or destroyed.
 * Shader stages are plain ids instead, so the program builder deletes them by hand on its failure
 * paths. Setup failures are thrown as std::runtime_error, not returned.
 */
#include "engine/render/gl_util.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::render {

// GlName wants a function taking a single id, while GL deletes arrays, so the parameter's own
// address serves as an array of one.
void DeleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
void DeleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
void DeleteTexture(GLuint id) { glDeleteTextures(1, &id); }
void DeleteProgram(GLuint id) { glDeleteProgram(id); }

void DeleteFramebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void DeleteRenderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }

namespace {

// The id starts at 0, which GlName treats as empty, so a generator that writes nothing leaves a
// wrapper with nothing to delete.
GLuint GenerateOne(void (*generate)(GLsizei, GLuint*)) {
  GLuint id = 0;
  generate(1, &id);
  return id;
}

}  // namespace

Buffer MakeBuffer() { return Buffer(GenerateOne(glGenBuffers)); }
VertexArray MakeVertexArray() { return VertexArray(GenerateOne(glGenVertexArrays)); }
Texture MakeTexture() { return Texture(GenerateOne(glGenTextures)); }
Framebuffer MakeFramebuffer() { return Framebuffer(GenerateOne(glGenFramebuffers)); }
Renderbuffer MakeRenderbuffer() { return Renderbuffer(GenerateOne(glGenRenderbuffers)); }

void RenderTarget::Resize(int w, int h, bool withDepth) {
  if (w == width && h == height && color.id() != 0) return;
  width = w;
  height = h;
  // Move assignment deletes the previous framebuffer, so a resize does not pile up old names.
  framebuffer = MakeFramebuffer();
  color = MakeTexture();
  glBindTexture(GL_TEXTURE_2D, color.id());
  // The null pointer reserves storage without filling it; the contents are undefined until
  // something is drawn or cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.id(), 0);
  if (withDepth) {
    depth = MakeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, depth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id());
  }
  // The check applies to the bound framebuffer, so it comes before the unbind, and the unbind
  // comes before the throw so that a refusal does not leave this one bound.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    throw std::runtime_error("render target " + std::to_string(w) + "x" + std::to_string(h) +
                             " is refused by the driver (status " + std::to_string(status) + ")");
  }
}

namespace {

// Returns a compiled shader that the caller must delete; on failure it deletes the shader itself
// before throwing.
GLuint CompileStage(const char* name, GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating null. At least one character is kept, so an empty log
    // still reads as a valid empty string.
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    throw std::runtime_error(std::string("shader program \"") + name +
                             "\": " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                             " stage does not compile: " + log.c_str());
  }
  return shader;
}

}  // namespace

Program BuildProgram(const char* name, const std::string& vertexSource,
                     const std::string& fragmentSource, const std::string& defines) {
  std::string prelude = kShaderVersion;
  // Splits at spaces and skips empty pieces. For "FOG  SKIN" the first end is 3, giving FOG; at 4
  // the end is also 4, so nothing is added; from 5 no space is found, the end becomes the size 9,
  // and SKIN follows.
  for (std::size_t at = 0; at < defines.size();) {
    const std::size_t end = std::min(defines.find(' ', at), defines.size());
    if (end > at) prelude += "#define " + defines.substr(at, end - at) + " 1\n";
    at = end + 1;
  }
  const std::string vertex = prelude + vertexSource;
  const std::string fragment = prelude + fragmentSource;
  GLuint vs = CompileStage(name, GL_VERTEX_SHADER, vertex.c_str());
  GLuint fs = 0;
  // The vertex shader is a bare id, so a failing fragment stage must release it here.
  try {
    fs = CompileStage(name, GL_FRAGMENT_SHADER, fragment.c_str());
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  // From here the wrapper owns the program, so the throw after a failed link deletes it too.
  Program program(glCreateProgram());
  glAttachShader(program.id(), vs);
  glAttachShader(program.id(), fs);
  glLinkProgram(program.id());
  // Deleting an attached shader only marks it; GL frees it along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program.id(), length, nullptr, log.data());
    throw std::runtime_error(std::string("shader program \"") + name +
                             "\" does not link: " + log.c_str());
  }
  return program;
}

// GL also reports -1 for a uniform the compiler dropped as unused, so declaring one without using
// it throws as well.
GLint UniformLocation(const Program& program, const char* name) {
  const GLint location = glGetUniformLocation(program.id(), name);
  if (location < 0) {
    throw std::runtime_error(std::string("shader uniform \"") + name + "\" is missing");
  }
  return location;
}

// The caller keeps one `capacity` per buffer, in bytes, starting at 0. Uploading 1000 bytes then
// reserves 1500, 1400 fits without reallocating, and 1600 reserves 2400. The buffer stays bound to
// `target`.
void Upload(GLenum target, const Buffer& buffer, const void* data, std::size_t bytes,
            std::size_t& capacity) {
  glBindBuffer(target, buffer.id());
  if (bytes > capacity) {
    // Grow geometrically so a scene that grows by a few objects a frame reallocates rarely.
    capacity = bytes + bytes / 2;
    // This discards the old contents, which is fine because each upload writes from offset 0.
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace engine::render
