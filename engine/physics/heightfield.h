// A regular grid of heights over a rectangle, triangulated the way the collision world's
// heightfield shape is (each cell split along the diagonal from (x+1, z) to (x, z+1)), so heights
// and normals read here are exactly the surface characters stand on. Coordinates are local: the
// grid's corner sample (0, 0) is at the origin and heights are measured from it. Plain data,
// no threads of its own.
#pragma once

#include "engine/core/math.h"
#include "engine/physics/geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

class Heightfield {
 public:
  Heightfield() : Heightfield(2, {1, 0, 1}) {}
  /// `resolution` samples per side (at least 2) over `size.x` by `size.z`; all heights 0.
  /// Throws std::invalid_argument for a resolution below 2 or a non-positive size.
  Heightfield(int resolution, const Vec3& size);

  int resolution() const { return mResolution; }
  /// Extent along x and z; y is the largest height minus the smallest.
  Vec3 size() const { return {mSize.x, mMaxHeight - mMinHeight, mSize.z}; }
  float cellSizeX() const { return mCellX; }
  float cellSizeZ() const { return mCellZ; }

  /// Sample (ix, iz), both in [0, resolution).
  float GetHeight(int ix, int iz) const { return mHeights[Index(ix, iz)]; }
  void SetHeight(int ix, int iz, float height);
  /// Row by row along z: index iz * resolution + ix. Throws std::invalid_argument on a wrong size.
  void SetHeights(std::vector<float> heights);
  const std::vector<float>& heights() const { return mHeights; }
  float minHeight() const { return mMinHeight; }
  float maxHeight() const { return mMaxHeight; }

  /// Whether (x, z) lies over the grid, edges included.
  bool Contains(float x, float z) const { return x >= 0 && z >= 0 && x <= mSize.x && z <= mSize.z; }
  /// Surface height at (x, z), clamped to the grid's edge outside it.
  float HeightAt(float x, float z) const;
  /// Upward unit normal of the triangle under (x, z), clamped to the edge outside the grid.
  Vec3 NormalAt(float x, float z) const;

  /// Highest centre height of a sphere of `radius` resting on the surface above (x, z), with the
  /// contact normal; false when no triangle is within `radius` of that vertical line.
  bool SphereRest(float x, float z, float radius, float& outY, Vec3& outNormal) const;
  /// Whether a sphere overlaps the surface or lies below it (the ground is solid underneath).
  bool SphereOverlaps(const Vec3& center, float radius) const;
  /// First hit from above along a unit `dir`; a ray starting on or below the surface misses.
  bool Raycast(const Vec3& origin, const Vec3& dir, float maxT, geom::RayContact& out) const;

  /// Calls f(a, b, c) for both triangles of every cell overlapping [minX, maxX] x [minZ, maxZ],
  /// wound so that their normal (b - a) x (c - a) points up.
  template <class F>
  void ForEachTriangle(float minX, float minZ, float maxX, float maxZ, F&& f) const {
    if (maxX < 0 || maxZ < 0 || minX > mSize.x || minZ > mSize.z) return;
    const int x0 = CellX(minX), x1 = CellX(maxX);
    const int z0 = CellZ(minZ), z1 = CellZ(maxZ);
    for (int iz = z0; iz <= z1; ++iz) {
      for (int ix = x0; ix <= x1; ++ix) CellTriangles(ix, iz, f);
    }
  }
  /// Same, over the cells within `radius` of (x, z) in plan; stops once f returns true.
  template <class F>
  bool AnyTriangleNear(float x, float z, float radius, F&& f) const {
    if (x + radius < 0 || z + radius < 0 || x - radius > mSize.x || z - radius > mSize.z)
      return false;
    const int x0 = CellX(x - radius), x1 = CellX(x + radius);
    const int z0 = CellZ(z - radius), z1 = CellZ(z + radius);
    for (int iz = z0; iz <= z1; ++iz) {
      const float cz =
          std::clamp(z, static_cast<float>(iz) * mCellZ, static_cast<float>(iz + 1) * mCellZ) - z;
      for (int ix = x0; ix <= x1; ++ix) {
        const float cx =
            std::clamp(x, static_cast<float>(ix) * mCellX, static_cast<float>(ix + 1) * mCellX) - x;
        if (cx * cx + cz * cz > radius * radius) continue;
        bool stop = false;
        auto visit = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
          if (!stop) stop = f(a, b, c);
        };
        CellTriangles(ix, iz, visit);
        if (stop) return true;
      }
    }
    return false;
  }

 private:
  /// A point's cell (clamped to the grid) and where in the cell it lies, 0 to 1 on each axis.
  struct CellPoint {
    int ix = 0, iz = 0;
    float fx = 0, fz = 0;
  };
  CellPoint Locate(float x, float z) const;
  int Index(int ix, int iz) const { return iz * mResolution + ix; }
  int CellX(float x) const {
    return std::clamp(static_cast<int>(std::floor(x / mCellX)), 0, mResolution - 2);
  }
  int CellZ(float z) const {
    return std::clamp(static_cast<int>(std::floor(z / mCellZ)), 0, mResolution - 2);
  }
  Vec3 Vertex(int ix, int iz) const {
    return {static_cast<float>(ix) * mCellX, mHeights[Index(ix, iz)],
            static_cast<float>(iz) * mCellZ};
  }
  template <class F>
  void CellTriangles(int ix, int iz, F& f) const {
    const Vec3 v00 = Vertex(ix, iz), v10 = Vertex(ix + 1, iz);
    const Vec3 v01 = Vertex(ix, iz + 1), v11 = Vertex(ix + 1, iz + 1);
    f(v00, v01, v10);
    f(v10, v01, v11);
  }
  void UpdateRange();

  int mResolution;
  Vec3 mSize;
  float mCellX, mCellZ;
  std::vector<float> mHeights;
  float mMinHeight = 0, mMaxHeight = 0;
};

}  // namespace engine
