// A caster's aim: the vector a spell stick (or the keyboard's look) reports, in screen terms
// relative to the camera. One place decides what counts as no aim and which way an aim points.
#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"

#include <cmath>

namespace game {

/// Squared length under which an aim counts as none (the engine's vector equality).
inline constexpr float kNoAimSquared = 9.9999994e-11f;

/// No aim: the sticks' "no aim" (+infinity, see engine::Joystick::NoAim), a vector too short to
/// point anywhere, or one that is not a number.
inline bool IsNoAim(engine::Vec2 aim) {
  return std::isinf(aim.x) || !(glm::dot(aim, aim) >= kNoAimSquared);
}

/// The world heading in degrees a caster faces to cast along `aim`: a spell is cast away from the
/// aim (a sling), turned by the yaw of `camera` (none: 0).
inline float AimHeading(engine::Vec2 aim, const engine::Object* camera) {
  const float cameraYaw = camera != nullptr ? camera->transform().eulerAngles().y : 0.0f;
  return glm::degrees(engine::Atan2(aim.x, aim.y)) + cameraYaw + 180;
}

}  // namespace game
