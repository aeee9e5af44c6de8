// Exact queries on the primitive solids the physics module uses (sphere, capsule, oriented box,
// triangle). Pure functions of their arguments, safe on any thread. A ray that starts inside or on
// a solid does not hit it: that is the rule every ray query in the engine follows, so a ray cast
// from a character's feet never reports the character itself.
#pragma once

#include "engine/core/math.h"

namespace engine::geom {

/// Surface contact: how far along the ray (`t`, in ray units) and the outward normal there.
struct RayContact {
  float t = 0;
  Vec3 normal{0, 1, 0};
};

/// Points this close count as touching; rays starting this close to a surface are "on" it.
inline constexpr float kSurfaceEpsilon = 1e-4f;

/// `dir` must be unit length; hits are reported for 0 < t <= maxT.
bool RaySphere(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& center, float radius,
               RayContact& out);
/// Capsule around the segment a-b.
bool RayCapsule(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& a, const Vec3& b,
                float radius, RayContact& out);
/// Box with `halfExtents` along the axes of `rotation`, centred at `center`.
bool RayBox(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& center,
            const Quat& rotation, const Vec3& halfExtents, RayContact& out);
/// One-sided: only hits the side that `normal = (b - a) x (c - a)` faces.
bool RayTriangle(const Vec3& origin, const Vec3& dir, float maxT, const Vec3& a, const Vec3& b,
                 const Vec3& c, RayContact& out);

Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);
Vec3 ClosestPointOnBox(const Vec3& p, const Vec3& center, const Quat& rotation,
                       const Vec3& halfExtents);
Vec3 ClosestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

/// The highest centre height at which a sphere of `radius` on the vertical line through (x, z)
/// touches triangle abc; false when the line passes farther than `radius` from it. `normal` is
/// the direction from the contact point to the centre. The triangle must not be vertical.
bool SphereRestOnTriangle(float x, float z, float radius, const Vec3& a, const Vec3& b,
                          const Vec3& c, float& outY, Vec3& outNormal);

/// Normalises, giving zero for vectors of length 1e-5 or less (the game's convention).
inline Vec3 SafeNormalize(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3{0};
}

}  // namespace engine::geom
