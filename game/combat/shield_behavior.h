// ShieldBehavior: the shield spell. At the cast it switches on the caster's child "ForceField"
// for 3 s. The switch-off runs on a timer bound to the caster's Fighter (this behaviour's own
// schedule only when the caster has none), so it still happens when the shield's projectile dies
// before the 3 s are up. Main-thread only.
#pragma once

#include "engine/core/ref.h"
#include "game/combat/custom_spell_behavior.h"

namespace game {

class ShieldBehavior : public ICustomSpellBehavior {
 public:
  /// Seconds the field stays on after a cast.
  static constexpr float kFieldSeconds = 3;

  /// The caster's force field, once the behaviour has run.
  engine::Ref<engine::Object> ForceFieldTemplate;

  void doCustomSpellBehavior(engine::Object& owner, engine::Object& projectile) override;
  /// Switches the stored field off.
  void CmdCancelForceField();

 private:
  engine::CancellationSource mCancel;
  bool mScheduled = false;
};

}  // namespace game
