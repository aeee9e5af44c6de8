// The view the front end draws from: the object tagged "MainCamera" supplies the pose, this
// component the lens. Data only; an object tagged "MainCamera" without one gets the defaults.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform;

class Camera : public Component {
 public:
  static constexpr Color kDefaultBackground{0.19f, 0.30f, 0.47f, 1};

  /// Vertical, in degrees.
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  /// What the frame is cleared to behind the scene.
  Color backgroundColor = kDefaultBackground;
};

/// Where the ray from a camera at `pose` (with `lens`, or the defaults) through the screen point
/// `fromCentre` meets the horizontal plane at height `planeY`. `fromCentre` is measured from the
/// screen's centre in halves of the screen height, +y up (the input actions' pointer units).
/// False when the ray runs level or away from the plane.
bool ScreenPointOnPlane(const Transform& pose, const Camera* lens, Vec2 fromCentre, float planeY,
                        Vec3& out);

/// Where `world` shows from a camera at `pose`, in the units of ScreenPointOnPlane (from the
/// screen's centre in halves of the screen height, +y up). False when the point is not in front
/// of the camera; `out` is then the point's direction across the screen (its offset along the
/// camera's right and up), so a marker can still point toward it.
bool WorldToScreenPoint(const Transform& pose, const Camera* lens, const Vec3& world, Vec2& out);

}  // namespace engine
