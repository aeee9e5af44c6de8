// DestroyAfterEffect: removes its object once the particle system on it (with its child systems)
// has no live particles and emits no more. Checked every frame; main-thread only.
#pragma once

#include "engine/core/component.h"

namespace game {

class DestroyAfterEffect : public engine::Component {
 public:
  void Update() override;
};

}  // namespace game
