// Vertex data of the primitive shapes, built once on the CPU. Triangles wind counter-clockwise
// seen from outside (normals point out). Internal to the front end.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <vector>

namespace engine::render {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  /// -1, 0 or +1: how far the vertex moves along +y when a capsule stretches its middle.
  float stretch = 0;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
};

/// A cube of edge 1 centred on the origin.
MeshData MakeBoxMesh();
/// A sphere of diameter 1 split at its equator into two hemispheres (stretch +1 above, -1
/// below), so the same mesh draws a sphere (no stretch) and a capsule of any height.
MeshData MakeRoundMesh(int slices, int stacksPerHalf);
/// A cone of base diameter 1 and height 1, base at y -0.5 and apex at +0.5, with its base cap.
MeshData MakeConeMesh(int slices);
/// A cylinder of diameter 1 and height 1 centred on the origin, standing along y, with caps.
MeshData MakeCylinderMesh(int slices);

}  // namespace engine::render
