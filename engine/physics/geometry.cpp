/*
 * Answers ray, closest-point and sphere-resting queries on single primitives with closed-form
 * float maths and no shared state. The sphere, capsule and box ray tests first turn away origins
 * inside or on the solid, then solve for the entry distance. Outputs are written just before
 * returning true, so a miss leaves the caller's values as they were. The capsule ray combines the
 * segment helper, its own cylinder solve and two sphere tests.
 */
#include "engine/physics/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::geom {

bool RaySphere(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& center, float radius,
               RayContact& out) {
  const Vec3 m = origin - center;
  // Solves |m + dir * t|^2 = radius^2, which for a unit `dir` is t^2 + 2bt + c = 0. Five units
  // from a unit sphere and aimed at its centre, b = -5 and c = 24, so disc = 1 and t = 4.
  const float c = glm::dot(m, m) - radius * radius;
  if (glm::length(m) <= radius + kSurfaceEpsilon) return false;  // starts inside or on it
  const float b = glm::dot(m, dir);
  if (b > 0) return false;  // outside and pointing away
  const float disc = b * b - c;
  if (disc < 0) return false;
  const float t = -b - std::sqrt(disc);
  if (t <= 0 || t > maxT) return false;
  out.t = t;
  out.normal = glm::normalize(origin + dir * t - center);
  return true;
}

bool RayCapsule(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& a, const Vec3& b,
                float radius, RayContact& out) {
  // The whole capsule is tested up front: an origin in the middle of a long shaft is outside both
  // cap spheres and could otherwise hit one from within.
  if (glm::length(origin - ClosestPointOnSegment(origin, a, b)) <= radius + kSurfaceEpsilon) {
    return false;
  }
  bool hit = false;
  RayContact best;
  best.t = std::numeric_limits<float>::infinity();
  const Vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A segment this short has no usable direction, so the end spheres alone stand for the capsule.
  if (len2 > 1e-12f) {
    // Infinite cylinder around the axis, kept where the hit projects inside the segment.
    const Vec3 ao = origin - a;
    // Removing the part along the axis leaves a ray against a circle. `dPerp` is generally shorter
    // than unit length, so the quadratic keeps its leading coefficient.
    const Vec3 dPerp = dir - ab * (glm::dot(dir, ab) / len2);
    const Vec3 mPerp = ao - ab * (glm::dot(ao, ab) / len2);
    const float qa = glm::dot(dPerp, dPerp);
    const float qb = 2 * glm::dot(mPerp, dPerp);
    const float qc = glm::dot(mPerp, mPerp) - radius * radius;
    const float disc = qb * qb - 4 * qa * qc;
    // With qa near 0 the ray runs parallel to the axis and can enter only through a cap.
    if (qa > 1e-12f && disc >= 0) {
      const float t = (-qb - std::sqrt(disc)) / (2 * qa);
      const Vec3 p = origin + dir * t;
      const float s = glm::dot(p - a, ab) / len2;
      if (t > 0 && t <= maxT && s >= 0 && s <= 1) {
        hit = true;
        best.t = t;
        best.normal = glm::normalize(p - (a + ab * s));
      }
    }
  }
  RayContact cap;
  // The nearest entry into shaft or caps is the entry into the capsule. A cap surface buried in
  // the shaft loses, because the ray crossed the shaft's surface earlier.
  if (RaySphere(origin, dir, maxT, a, radius, cap) && cap.t < best.t) {
    best = cap;
    hit = true;
  }
  if (RaySphere(origin, dir, maxT, b, radius, cap) && cap.t < best.t) {
    best = cap;
    hit = true;
  }
  if (hit) out = best;
  return hit;
}

bool RayBox(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& center,
            const Quat& rotation, const Vec3& halfExtents, RayContact& out) {
  const Quat inv = glm::inverse(rotation);
  // In the box's own frame its faces are axis-aligned slabs. Rotation keeps lengths, so `t`
  // carries over unchanged and only the normal is rotated back.
  const Vec3 lo = inv * (origin - center);
  const Vec3 ld = inv * dir;
  if (std::abs(lo.x) <= halfExtents.x + kSurfaceEpsilon &&
      std::abs(lo.y) <= halfExtents.y + kSurfaceEpsilon &&
      std::abs(lo.z) <= halfExtents.z + kSurfaceEpsilon) {
    return false;
  }
  float tMin = -std::numeric_limits<float>::infinity();
  float tMax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(ld[i]) < 1e-12f) {
      // Parallel to this pair of faces, the ray is either between them all along or never, and a
      // division by `ld[i]` would be meaningless.
      if (std::abs(lo[i]) > halfExtents[i]) return false;
      continue;
    }
    float t1 = (-halfExtents[i] - lo[i]) / ld[i];
    float t2 = (halfExtents[i] - lo[i]) / ld[i];
    float s = -1;  // entering through the -axis face
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    // The ray is inside the box once it has entered every slab, so the latest entry names the face
    // hit. With half extent 1, lo = -3 and ld = 1, t1 = 2, t2 = 4 and the sign stays -1.
    if (t1 > tMin) {
      tMin = t1;
      axis = i;
      sign = s;
    }
    tMax = std::min(tMax, t2);
    if (tMin > tMax) return false;
  }
  if (axis < 0 || tMin <= 0 || tMin > maxT) return false;
  Vec3 n{0};
  n[axis] = sign;
  out.t = tMin;
  out.normal = rotation * n;
  return true;
}

bool RayTriangle(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& a, const Vec3& b,
                 const Vec3& c, RayContact& out) {
  const Vec3 n = glm::cross(b - a, c - a);
  const float denom = glm::dot(dir, n);
  // A zero-area triangle has n = 0, so it also ends here, before the division.
  if (denom >= 0) return false;  // parallel, or reaching the back face
  const float t = glm::dot(a - origin, n) / denom;
  if (t <= 0 || t > maxT) return false;
  const Vec3 q = origin + dir * t;
  // A little slack on the edges, so a ray along a shared edge hits one of the two triangles.
  const float slack = -1e-6f * glm::dot(n, n);
  // Each product is a barycentric weight times |n|^2. Scaling the slack the same way makes it 1e-6
  // of a weight at any triangle size.
  if (glm::dot(glm::cross(b - a, q - a), n) < slack) return false;
  if (glm::dot(glm::cross(c - b, q - b), n) < slack) return false;
  if (glm::dot(glm::cross(a - c, q - c), n) < slack) return false;
  out.t = t;
  out.normal = glm::normalize(n);
  return true;
}

Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 < 1e-12f) return a;
  const float s = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * s;
}

Vec3 ClosestPointOnBox(const Vec3& p, const Vec3& center, const Quat& rotation,
                       const Vec3& halfExtents) {
  const Vec3 local = glm::inverse(rotation) * (p - center);
  // A point inside the box passes through the clamp unchanged, so its distance to the result is
  // about 0.
  const Vec3 clamped = glm::clamp(local, -halfExtents, halfExtents);
  return center + rotation * clamped;
}

Vec3 ClosestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  // Voronoi regions of the vertices, then the edges, then the face.
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 ap = p - a;
  const float d1 = glm::dot(ab, ap);
  const float d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp);
  const float d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // d1 - d3 equals |ab|^2, so the ratio is the position along ab. For a = (0,0,0), b = (4,0,0), c
  // = (0,0,4), p = (1,0,-2): d1 = 4, d3 = -12, vc = -128, and 4/16 gives (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp);
  const float d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const float denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

bool SphereRestOnTriangle(float x, float z, float radius, const Vec3& a, const Vec3& b,
                          const Vec3& c, float& outY, Vec3& outNormal) {
  // The vertical line meets the triangle grown by `radius` in one interval; its top lies on the
  // grown face, one of the edge cylinders or one of the vertex spheres, and every candidate below
  // is inside the grown triangle, so the top is the largest valid candidate.
  bool found = false;
  float bestY = -std::numeric_limits<float>::infinity();
  Vec3 bestN{0, 1, 0};
  auto consider = [&](float y, const Vec3& n) {
    if (y > bestY) {
      bestY = y;
      bestN = n;
      found = true;
    }
  };

  Vec3 n = glm::cross(b - a, c - a);
  const float nLen = glm::length(n);
  if (nLen > 1e-12f) {
    n /= nLen;
    // Turned upwards so the sphere rests on top whatever the winding. `face` below keeps the
    // original winding, which the edge tests depend on.
    if (n.y < 0) n = -n;
    if (n.y > 1e-6f) {
      // Solves n . (P - a) = radius for P.y. With n = (0.6, 0.8, 0), a at the origin, x = z = 0
      // and radius 1, y = 1 / 0.8 = 1.25.
      const float y = a.y + (radius - n.x * (x - a.x) - n.z * (z - a.z)) / n.y;
      const Vec3 q = Vec3{x, y, z} - n * radius;  // contact point, on the triangle's plane
      const Vec3 face = glm::cross(b - a, c - a);
      if (glm::dot(glm::cross(b - a, q - a), face) >= 0 &&
          glm::dot(glm::cross(c - b, q - b), face) >= 0 &&
          glm::dot(glm::cross(a - c, q - c), face) >= 0) {
        // The grown face is a supporting plane of the grown triangle: nothing on the line is
        // higher, so the edges and corners need no look.
        outY = y;
        outNormal = n;
        return true;
      }
    }
  }

  const Vec3 verts[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    const Vec3& e0 = verts[i];
    const Vec3& e1 = verts[(i + 1) % 3];
    const Vec3 u = e1 - e0;
    const float len = glm::length(u);
    if (len < 1e-9f) continue;
    const Vec3 e = u / len;
    const float qa = 1 - e.y * e.y;
    if (qa < 1e-9f) continue;  // vertical edge: no single top
    const Vec3 w0{x - e0.x, -e0.y, z - e0.z};
    const float we = glm::dot(w0, e);
    const float qb = w0.y - we * e.y;
    const float qc = glm::dot(w0, w0) - we * we - radius * radius;
    const float disc = qb * qb - qa * qc;
    if (disc < 0) continue;
    // Solves qa * y^2 + 2 * qb * y + qc = 0, the heights at distance `radius` from the edge's
    // line; the larger root is the upper side.
    const float y = (-qb + std::sqrt(disc)) / qa;
    const Vec3 p{x, y, z};
    const float s = glm::dot(p - e0, e);
    // Past either end the cylinder is not part of the grown triangle; the vertex spheres below
    // cover that region.
    if (s < 0 || s > len) continue;
    consider(y, glm::normalize(p - (e0 + e * s)));
  }

  for (const Vec3& v : verts) {
    const float dx = x - v.x;
    const float dz = z - v.z;
    const float d2 = dx * dx + dz * dz;
    if (d2 > radius * radius) continue;
    const float y = v.y + std::sqrt(radius * radius - d2);
    consider(y, glm::normalize(Vec3{x, y, z} - v));
  }

  if (found) {
    outY = bestY;
    outNormal = bestN;
  }
  return found;
}

}  // namespace engine::geom
