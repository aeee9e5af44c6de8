// Unlit triangles built on the CPU each frame and drawn in one call: particles, lines, blob
// shadows and UI. Internal to the front end; GL context required.
#pragma once

#include "engine/core/math.h"
#include "engine/render/gl_util.h"

#include <vector>

namespace engine::render {

/// How the flat program shades a vertex's triangle (matches the shader's aShape).
enum class FlatShape { Solid = 0, Glyph = 1, Disc = 2, Blob = 3 };

struct FlatVertex {
  Vec3 position;
  Vec2 uv;
  Color color;
  float shape;
};

class FlatBatch {
 public:
  FlatBatch();

  /// A quad from its four corners in order around it; uv runs (0,0) at `a` to (1,1) at `c`
  /// unless given.
  void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& color,
            FlatShape shape, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1});
  void Triangle(const FlatVertex& a, const FlatVertex& b, const FlatVertex& c);
  bool empty() const { return mVertices.empty(); }
  void Clear() { mVertices.clear(); }
  /// Uploads and draws everything added since the last Clear() with the bound program.
  void Draw();

 private:
  std::vector<FlatVertex> mVertices;
  VertexArray mVao;
  Buffer mVbo;
  std::size_t mCapacity = 0;
};

/// The flat program and its uniforms.
struct FlatProgram {
  FlatProgram();
  Program program;
  GLint transform;
  GLint atlas;
};

}  // namespace engine::render
