// BlinkBehavior: the blink spell. At the cast it moves the caster along its facing by 300 units
// per second of the current frame's duration and syncs the collision world at once, so contacts
// in the same frame see the new place. Main-thread only.
#pragma once

#include "game/combat/custom_spell_behavior.h"

namespace game {

class BlinkBehavior : public ICustomSpellBehavior {
 public:
  /// Distance per second of frame time.
  static constexpr float kUnitsPerFrameSecond = 300;

  void doCustomSpellBehavior(engine::Object& owner, engine::Object& projectile) override;
};

}  // namespace game
