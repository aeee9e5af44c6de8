/*
 * Collects coloured triangles in a CPU vector and draws them with a single OpenGL call. Adding
 * shapes only appends vertices; Draw uploads the vector and leaves it intact, so the caller must
 * call Clear before building the next set. The caller also binds the program and sets its uniforms
 * before drawing.
 */
#include "engine/render/flat_batch.h"

#include "engine/render/shaders.h"

#include <cstddef>

namespace engine::render {

// The vertex array records the buffer and layout of each attribute, so Draw need not describe them
// again. Locations 0 to 3 must match the shader's inputs.
FlatBatch::FlatBatch() : mVao(MakeVertexArray()), mVbo(MakeBuffer()) {
  glBindVertexArray(mVao.id());
  glBindBuffer(GL_ARRAY_BUFFER, mVbo.id());
  const auto stride = static_cast<GLsizei>(sizeof(FlatVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(FlatVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(FlatVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(FlatVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(FlatVertex, shape)));
  glBindVertexArray(0);
}

void FlatBatch::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& color,
                     FlatShape shape, Vec2 uvMin, Vec2 uvMax) {
  const float s = static_cast<float>(shape);
  const FlatVertex va{a, {uvMin.x, uvMin.y}, color, s};
  const FlatVertex vb{b, {uvMax.x, uvMin.y}, color, s};
  const FlatVertex vc{c, {uvMax.x, uvMax.y}, color, s};
  const FlatVertex vd{d, {uvMin.x, uvMax.y}, color, s};
  // Two triangles share the diagonal from a to c: a, b, c and a, c, d. Corners given out of order
  // would make them overlap.
  mVertices.insert(mVertices.end(), {va, vb, vc, va, vc, vd});
}

void FlatBatch::Triangle(const FlatVertex& a, const FlatVertex& b, const FlatVertex& c) {
  mVertices.insert(mVertices.end(), {a, b, c});
}

void FlatBatch::Draw() {
  if (mVertices.empty()) return;
  glBindVertexArray(mVao.id());
  Upload(GL_ARRAY_BUFFER, mVbo, mVertices.data(), mVertices.size() * sizeof(FlatVertex), mCapacity);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mVertices.size()));
  glBindVertexArray(0);
}

FlatProgram::FlatProgram()
    : program(BuildProgram("flat", shaders::kFlatVertex, shaders::kFlatFragment)),
      transform(UniformLocation(program, "uTransform")),
      atlas(glGetUniformLocation(program.id(), "uAtlas")) {}

}  // namespace engine::render
