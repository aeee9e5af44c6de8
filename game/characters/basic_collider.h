// BasicCollider: the knock-back receiver of a plain movable object (a crate, a barrel). Spell hits
// add an impulse; each frame the object slides by it through its character controller while the
// push is strong and the push decays. No gravity, no stagger. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {
class CharacterController;
}

namespace game {

class BasicCollider : public engine::Component {
 public:
  // Scene configuration.

  /// Divides every knock-back force.
  float mass = 3.0f;

  // Run-time state.

  /// Current knock-back velocity, units per second.
  engine::Vec3 _impact{0};
  engine::Ref<engine::CharacterController> _controller;

  // Engine callbacks.
  void Start() override;
  void Update() override;

  /// Adds a push along `dir` (any length) of `force` / `mass`; a downward push becomes upward.
  void RpcAddImpact(engine::Vec3 dir, float force);
};

}  // namespace game
