// Vector helpers the character components share.
#pragma once

#include "engine/core/math.h"

namespace game {

/// `v` scaled to length 1; the zero vector when its length is 0.00001 or less.
inline engine::Vec3 NormalizedOrZero(const engine::Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : engine::Vec3{0};
}

/// Decays a knock-back toward zero by clamp(5 dt, 0, 1) of what is left.
inline engine::Vec3 DecayImpact(const engine::Vec3& impact, float dt) {
  return impact + (engine::Vec3{0} - impact) * engine::Clamp01(5 * dt);
}

}  // namespace game
