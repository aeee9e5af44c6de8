// Math types and the few helpers the engine and game share. Axes follow the game's convention:
// +y up, +z forward, +x right; headings are degrees about +y, so heading 90 faces +x.
#pragma once

#include "engine/core/portable_math.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline const Quat kIdentity{1, 0, 0, 0};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
};

/// Rotation from Euler angles in degrees, applied z, then x, then y (roll, pitch, heading).
inline Quat Euler(const Vec3& degrees) {
  const Vec3 r = glm::radians(degrees);
  return AngleAxis(r.y, kUp) * AngleAxis(r.x, kRight) * AngleAxis(r.z, kForward);
}
inline Quat Euler(float x, float y, float z) { return Euler(Vec3{x, y, z}); }

/// Euler angles in degrees (each in [0, 360)) that Euler() turns back into `q`.
Vec3 ToEuler(const Quat& q);

/// The heading in degrees of a horizontal direction: 0 along +z, 90 along +x.
inline float HeadingOf(const Vec3& dir) { return glm::degrees(Atan2(dir.x, dir.z)); }

/// A rotation that looks along `forward` with `up` kept as close to up as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Color Lerp(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace engine
