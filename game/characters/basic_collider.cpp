/*
 * Slides an object by a stored push velocity that hits add to and each frame wears down.
 */
#include "game/characters/basic_collider.h"

#include "engine/core/engine.h"
#include "engine/physics/character_controller.h"
#include "game/characters/character_math.h"

namespace game {

void BasicCollider::Start() { _controller = GetComponent<engine::CharacterController>(); }

void BasicCollider::Update() {
  const float dt = object().engine().time().deltaTime();
  if (glm::length(_impact) > 0.2f && _controller) _controller->Move(_impact * dt);
  _impact = DecayImpact(_impact, dt);
}

void BasicCollider::RpcAddImpact(engine::Vec3 dir, float force) {
  engine::Vec3 d = NormalizedOrZero(dir);
  // A push of (0, -1, 0) with force 30 and mass 3 adds (0, 10, 0).
  if (d.y < 0) d.y = -d.y;
  _impact += d * force / mass;
}

}  // namespace game
