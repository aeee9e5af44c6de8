/*
 * Stores a square grid of heights and answers height, normal, sphere and ray queries on the
 * triangles it forms. Point queries go through Locate to a cell and a fraction within it, while
 * sphere and ray queries hand nearby triangles to the geom functions. Each change of heights
 * recomputes the cached minimum and maximum, which Raycast relies on to clip rays. The diagonal
 * split and winding in HeightAt and NormalAt must stay in step with CellTriangles, or reads would
 * disagree with collisions.
 */
#include "engine/physics/heightfield.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace engine {

Heightfield::Heightfield(int resolution, const Vec3& size) : mResolution(resolution), mSize(size) {
  if (resolution < 2) {
    throw std::invalid_argument("heightfield resolution " + std::to_string(resolution) +
                                " is below 2");
  }
  // Written as a negated comparison so that NaN is rejected too.
  if (!(size.x > 0) || !(size.z > 0)) {
    throw std::invalid_argument("heightfield size " + std::to_string(size.x) + " x " +
                                std::to_string(size.z) + " is not positive");
  }
  // N samples span N - 1 cells: resolution 5 over a size of 8 gives cells of 2.
  mCellX = size.x / static_cast<float>(resolution - 1);
  mCellZ = size.z / static_cast<float>(resolution - 1);
  mHeights.assign(static_cast<std::size_t>(resolution) * resolution, 0.0f);
}

void Heightfield::SetHeight(int ix, int iz, float height) {
  if (ix < 0 || iz < 0 || ix >= mResolution || iz >= mResolution) {
    throw std::out_of_range("heightfield sample (" + std::to_string(ix) + ", " +
                            std::to_string(iz) + ") is outside " + std::to_string(mResolution) +
                            " x " + std::to_string(mResolution));
  }
  mHeights[Index(ix, iz)] = height;
  // The overwritten sample may have been the old extreme, so the range is rescanned in full. That
  // costs resolution^2 per call; SetHeights does it once for a whole grid.
  UpdateRange();
}

void Heightfield::SetHeights(std::vector<float> heights) {
  const std::size_t want = static_cast<std::size_t>(mResolution) * mResolution;
  if (heights.size() != want) {
    throw std::invalid_argument("heightfield needs " + std::to_string(want) + " heights, got " +
                                std::to_string(heights.size()));
  }
  // The size check comes first, so a rejected call leaves the old heights in place.
  mHeights = std::move(heights);
  UpdateRange();
}

void Heightfield::UpdateRange() {
  // The constructor guarantees at least four samples, so both iterators can be dereferenced.
  const auto [lo, hi] = std::minmax_element(mHeights.begin(), mHeights.end());
  mMinHeight = *lo;
  mMaxHeight = *hi;
}

Heightfield::CellPoint Heightfield::Locate(float x, float z) const {
  x = std::clamp(x, 0.0f, mSize.x);
  z = std::clamp(z, 0.0f, mSize.z);
  CellPoint p;
  // At the far edge the cell index is clamped and the fraction becomes 1. With 4 cells of 2, x = 8
  // gives ix = 3 and fx = 1, so reading sample ix + 1 stays in range.
  p.ix = CellX(x);
  p.iz = CellZ(z);
  p.fx = x / mCellX - static_cast<float>(p.ix);
  p.fz = z / mCellZ - static_cast<float>(p.iz);
  return p;
}

float Heightfield::HeightAt(float x, float z) const {
  const CellPoint p = Locate(x, z);
  const float h00 = GetHeight(p.ix, p.iz), h10 = GetHeight(p.ix + 1, p.iz);
  const float h01 = GetHeight(p.ix, p.iz + 1), h11 = GetHeight(p.ix + 1, p.iz + 1);
  if (p.fx + p.fz <= 1) return h00 + p.fx * (h10 - h00) + p.fz * (h01 - h00);
  // The far triangle is interpolated from v11. With h00 = 0, h10 = h01 = 1, h11 = 4 and fx = fz =
  // 0.75, the height is 4 - 0.75 - 0.75 = 2.5. On the diagonal both formulas agree.
  return h11 + (1 - p.fx) * (h01 - h11) + (1 - p.fz) * (h10 - h11);
}

Vec3 Heightfield::NormalAt(float x, float z) const {
  const CellPoint p = Locate(x, z);
  const Vec3 v00 = Vertex(p.ix, p.iz), v10 = Vertex(p.ix + 1, p.iz);
  const Vec3 v01 = Vertex(p.ix, p.iz + 1), v11 = Vertex(p.ix + 1, p.iz + 1);
  const Vec3 n =
      p.fx + p.fz <= 1 ? glm::cross(v01 - v00, v10 - v00) : glm::cross(v01 - v10, v11 - v10);
  return glm::normalize(n);
}

// Visits every nearby triangle by always returning false from the callback, and keeps the highest
// rest. `outY` and `outNormal` stay untouched when nothing is found.
bool Heightfield::SphereRest(float x, float z, float radius, float& outY, Vec3& outNormal) const {
  bool found = false;
  float bestY = -std::numeric_limits<float>::infinity();
  AnyTriangleNear(x, z, radius, [&](const Vec3& a, const Vec3& b, const Vec3& c) {
    // The triangle's highest point bounds any rest on it.
    if (std::max({a.y, b.y, c.y}) + radius <= bestY) return false;
    float y;
    Vec3 n;
    if (geom::SphereRestOnTriangle(x, z, radius, a, b, c, y, n) && y > bestY) {
      bestY = y;
      outNormal = n;
      found = true;
    }
    return false;
  });
  if (found) outY = bestY;
  return found;
}

bool Heightfield::SphereOverlaps(const Vec3& center, float radius) const {
  // Yes at the first triangle the sphere reaches; a triangle wholly below it is skipped unseen.
  return AnyTriangleNear(
      center.x, center.z, radius, [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        if (std::max({a.y, b.y, c.y}) + radius < center.y) return false;
        float y;
        Vec3 n;
        return geom::SphereRestOnTriangle(center.x, center.z, radius, a, b, c, y, n) &&
               center.y <= y;
      });
}

bool Heightfield::Raycast(const Vec3& origin, const Vec3& dir, float maxT,
                          geom::RayContact& out) const {
  // HeightAt clamps to the edge, so without Contains an origin beside the grid would be judged
  // against ground it is not over.
  if (Contains(origin.x, origin.z) &&
      origin.y <= HeightAt(origin.x, origin.z) + geom::kSurfaceEpsilon) {
    return false;
  }
  // Clip to the grid's box, then walk the cells the ray crosses in order (2D DDA).
  float t0 = 0, t1 = maxT;
  const Vec3 lo{0, mMinHeight, 0}, hi{mSize.x, mMaxHeight, mSize.z};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(dir[i]) < 1e-12f) {
      if (origin[i] < lo[i] - geom::kSurfaceEpsilon || origin[i] > hi[i] + geom::kSurfaceEpsilon)
        return false;
      continue;
    }
    float a = (lo[i] - origin[i]) / dir[i];
    float b = (hi[i] - origin[i]) / dir[i];
    if (a > b) std::swap(a, b);
    // The margin keeps a flat grid, whose box has no thickness in y, from being clipped away by
    // rounding.
    t0 = std::max(t0, a - geom::kSurfaceEpsilon);
    t1 = std::min(t1, b + geom::kSurfaceEpsilon);
    if (t0 > t1) return false;
  }
  const Vec3 start = origin + dir * std::max(t0, 0.0f);
  int ix = CellX(start.x), iz = CellZ(start.z);
  const int stepX = dir.x > 0 ? 1 : -1;
  const int stepZ = dir.z > 0 ? 1 : -1;
  const float inf = std::numeric_limits<float>::infinity();
  const float dX = std::abs(dir.x) > 1e-12f ? mCellX / std::abs(dir.x) : inf;
  const float dZ = std::abs(dir.z) > 1e-12f ? mCellZ / std::abs(dir.z) : inf;
  auto nextBoundary = [&](int cell, float cellSize, float o, float d) {
    if (std::abs(d) <= 1e-12f) return inf;
    const float edge = static_cast<float>(d > 0 ? cell + 1 : cell) * cellSize;
    return (edge - o) / d;
  };
  // Crossing distances are measured from `origin`, not `start`, so they compare directly with t1.
  float tX = nextBoundary(ix, mCellX, origin.x, dir.x);
  float tZ = nextBoundary(iz, mCellZ, origin.z, dir.z);
  // A straight line crosses at most 2 * mResolution - 3 cells, so this bound only guarantees that
  // the loop ends.
  const int maxCells = 2 * mResolution + 4;
  for (int n = 0; n < maxCells; ++n) {
    bool hit = false;
    geom::RayContact best;
    best.t = inf;
    auto test = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
      geom::RayContact rc;
      if (geom::RayTriangle(origin, dir, maxT, a, b, c, rc) && rc.t < best.t) {
        best = rc;
        hit = true;
      }
    };
    CellTriangles(ix, iz, test);
    // Cells are visited in ray order, so the nearer hit in the first cell that has one is the
    // answer.
    if (hit) {
      out = best;
      return true;
    }
    // Step into whichever neighbour the ray reaches first; stop past the clipped end.
    if (tX < tZ) {
      if (tX > t1) break;
      ix += stepX;
      tX += dX;
    } else {
      if (tZ > t1) break;
      iz += stepZ;
      tZ += dZ;
    }
    if (ix < 0 || iz < 0 || ix > mResolution - 2 || iz > mResolution - 2) break;
  }
  return false;
}

}  // namespace engine
