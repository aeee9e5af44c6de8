/*
 * Swaps the weapon model in a character's hand and the matching animation set. The model is
 * tracked only by its object name, which ties spawning and removal together.
 */
#include "game/combat/weapon.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "game/combat/combat_names.h"

namespace game {

void Weapon::Spawn(engine::Object* rightHand, engine::Object* leftHand,
                   engine::Animator* animator) const {
  // Runs before the new model is made, because both carry the same name and the lookup could
  // otherwise pick the new one. It also runs when the weapon has no model, which leaves the hand
  // empty.
  DestroyOldWeapon(rightHand, leftHand);
  if (!equippedTemplate.empty()) {
    engine::Object* hand = GetTransform(rightHand, leftHand);
    const engine::Template* t =
        engine::Engine::current().resources().LoadTemplate(equippedTemplate);
    if (hand != nullptr && t != nullptr) {
      engine::Object& model = engine::Instantiate(*t, &hand->transform());
      model.SetName(std::string(weaponName));
    }
  }
  if (animator == nullptr) return;
  if (animatorOverride) {
    animator->SetRuntimeAnimatorController(animatorOverride);
    return;
  }
  const auto& current = animator->runtimeAnimatorController();
  // Only an override set is unwrapped; a plain controller fails the cast and stays as it is.
  if (const auto* over = dynamic_cast<const engine::AnimatorOverrideController*>(current.get())) {
    // Drop the previous weapon's animations: back to the controller it overrode.
    animator->SetRuntimeAnimatorController(over->runtimeAnimatorController);
  }
}

void Weapon::DestroyOldWeapon(engine::Object* rightHand, engine::Object* leftHand) {
  for (engine::Object* hand : {rightHand, leftHand}) {
    if (hand == nullptr) continue;
    engine::Transform* old = hand->transform().Find(weaponName);
    if (old == nullptr) continue;
    old->object().SetName(std::string(combat_names::kDestroyingName));
    engine::Destroy(old->object());
    return;
  }
}

}  // namespace game
