/*
 * Converts between screen points and world positions, one function casting a ray and the other
 * projecting. Both scale by the tangent of half the vertical field of view, the half-height of the
 * view at depth 1.
 */
#include "engine/core/camera.h"

#include "engine/core/portable_math.h"
#include "engine/core/transform.h"

#include <cmath>

namespace engine {

bool ScreenPointOnPlane(const Transform& pose, const Camera* lens, Vec2 fromCentre, float planeY,
                        Vec3& out) {
  const float fov = lens != nullptr ? lens->fieldOfView : Camera{}.fieldOfView;
  const float spread = Tan(glm::radians(fov) / 2);
  const Vec3 ray =
      pose.forward() + pose.right() * (fromCentre.x * spread) + pose.up() * (fromCentre.y * spread);
  const Vec3 origin = pose.position();
  if (std::abs(ray.y) < 1e-6f) return false;
  // From height 10 with ray.y = -0.5, the plane at 0 is met at t = 20; a plane above gives a
  // negative t.
  const float t = (planeY - origin.y) / ray.y;
  if (t <= 0) return false;
  out = origin + ray * t;
  return true;
}

bool WorldToScreenPoint(const Transform& pose, const Camera* lens, const Vec3& world, Vec2& out) {
  const float fov = lens != nullptr ? lens->fieldOfView : Camera{}.fieldOfView;
  const float spread = std::tan(glm::radians(fov) / 2);
  const Vec3 offset = world - pose.position();
  const float depth = glm::dot(offset, pose.forward());
  const Vec2 across{glm::dot(offset, pose.right()), glm::dot(offset, pose.up())};
  if (depth <= 1e-4f) {
    out = across;
    return false;
  }
  out = across / (depth * spread);
  return true;
}

}  // namespace engine
