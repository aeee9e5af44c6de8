/*
 * Turns on a child object of the caster and posts a delayed task that turns it off again; a caster
 * without that child is left untouched.
 */
#include "game/combat/shield_behavior.h"

#include "engine/core/object.h"
#include "game/combat/combat_names.h"
#include "game/combat/fighter.h"

#include <chrono>

namespace game {

void ShieldBehavior::doCustomSpellBehavior(engine::Object& owner, engine::Object& /*projectile*/) {
  engine::Transform* field = owner.transform().Find(combat_names::kForceField);
  if (field == nullptr) return;
  ForceFieldTemplate = &field->object();
  field->object().SetActive(true);

  // Running this behaviour again drops its own pending switch-off, which would cut the new 3 s
  // short.
  if (mScheduled) mCancel.Cancel();
  mScheduled = true;
  const auto delay =
      std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(kFieldSeconds));
  // The callback holds this reference instead of `this`, since the caster's timer can outlive the
  // behaviour.
  engine::Ref<engine::Object> fieldRef = ForceFieldTemplate;
  auto off = [fieldRef] {
    if (engine::Object* f = fieldRef.get()) f->SetActive(false);
  };
  if (Fighter* caster = owner.GetComponent<Fighter>()) {
    mCancel = caster->PostDelayed(delay, off);
  } else {
    mCancel = PostDelayed(delay, off);
  }
}

void ShieldBehavior::CmdCancelForceField() {
  if (engine::Object* f = ForceFieldTemplate.get()) f->SetActive(false);
}

}  // namespace game
