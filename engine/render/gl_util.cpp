/*
 * Creates, builds and fills OpenGL objects for the owning wrappers. The Make functions and
 * BuildProgram wrap each new name at once, so an early exit still deletes it, while raw shader
 * names are freed by hand. BuildProgram compiles both stages through CompileStage and links them,
 * and its result is what UniformLocation queries.
 */
#include "engine/render/gl_util.h"

#include <stdexcept>
#include <string>

namespace engine::render {

void DeleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
void DeleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
void DeleteTexture(GLuint id) { glDeleteTextures(1, &id); }
void DeleteProgram(GLuint id) { glDeleteProgram(id); }

Buffer MakeBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return Buffer(id);
}
VertexArray MakeVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}
Texture MakeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return Texture(id);
}

namespace {

// Returns a shader the caller must delete. On failure the log is read before the shader is
// deleted, because the log goes with it.
GLuint CompileStage(const char* name, GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // Keeps at least one byte when the driver reports no log; c_str() below then cuts the text at
    // the first NUL.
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

Program BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource) {
  GLuint vs = CompileStage(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = 0;
  try {
    fs = CompileStage(name, GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    // The vertex shader is a bare name with no owner, so it has to be freed before the error
    // travels on.
    glDeleteShader(vs);
    throw;
  }
  Program program(glCreateProgram());
  glAttachShader(program.id(), vs);
  glAttachShader(program.id(), fs);
  glLinkProgram(program.id());
  // Attached shaders are only marked for deletion here and go when the program does.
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

// GL also gives -1 for a uniform that is declared but that the linker dropped as unused, so that
// throws too.
GLint UniformLocation(const Program& program, const char* name) {
  const GLint location = glGetUniformLocation(program.id(), name);
  if (location < 0) {
    throw std::runtime_error(std::string("shader uniform \"") + name + "\" is missing");
  }
  return location;
}

// `capacity` is the caller's record of this buffer's size, in bytes. Asking for 1000 with 800
// allocated makes it 1500, and later uploads up to 1500 reuse that storage.
void Upload(GLenum target, const Buffer& buffer, const void* data, std::size_t bytes,
            std::size_t& capacity) {
  glBindBuffer(target, buffer.id());
  if (bytes > capacity) {
    // Grow geometrically so a scene that grows by a few objects a frame reallocates rarely.
    capacity = bytes + bytes / 2;
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace engine::render
