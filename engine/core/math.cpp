#include "engine/core/math.h"

namespace engine {
namespace {

float Wrap360(float deg) {
  float w = std::fmod(deg, 360.0f);
  if (w < 0) w += 360.0f;
  // fmod can give 360 after rounding a tiny negative value.
  return w >= 360.0f ? 0.0f : w;
}

}  // namespace

Vec3 ToEuler(const Quat& q) {
  // Inverse of y * x * z: pitch from the rotated forward's height, heading from its plan,
  // roll from the rotated right vector.
  const Vec3 f = q * kForward;
  const Vec3 u = q * kUp;
  const float pitch = Asin(glm::clamp(-f.y, -1.0f, 1.0f));
  float heading;
  float roll;
  if (std::abs(f.y) < 0.9999f) {
    heading = Atan2(f.x, f.z);
    // Up after heading and pitch alone; roll is the angle from it to the actual up.
    const Quat hp = AngleAxis(heading, kUp) * AngleAxis(pitch, kRight);
    const Vec3 u0 = hp * kUp;
    const Vec3 r0 = hp * kRight;
    roll = Atan2(-glm::dot(u, r0), glm::dot(u, u0));
  } else {
    // Looking straight up or down: heading and roll are one axis; put it all in heading.
    const Vec3 r = q * kRight;
    heading = Atan2(-r.z, r.x);
    roll = 0;
  }
  return {Wrap360(glm::degrees(pitch)), Wrap360(glm::degrees(heading)),
          Wrap360(glm::degrees(roll))};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < 1e-6f) return kIdentity;
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3{0, 0, -1}, f);  // forward parallel to up
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: where +x, +y, +z end up
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace engine
