// A weapon definition: the model put into a caster's hand and the animation set used while it is
// held. Authored once and shared by reference. Its damage and range play no part in spell damage.
// Main-thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Animator;
class Object;
class RuntimeAnimatorController;
}  // namespace engine

namespace game {

struct Weapon {
  /// The name the spawned model gets, so it can be found in the hand again.
  static constexpr std::string_view weaponName = "Weapon";

  /// Animation set replacing the caster's while held (an override set of its controller).
  std::shared_ptr<const engine::RuntimeAnimatorController> animatorOverride;
  /// Resource path of the model put into the hand; empty puts nothing there.
  std::string equippedTemplate;
  float weaponDamage = 5;
  float weaponRange = 2;
  bool isRightHanded = true;
  /// Resource path of a projectile template; empty for none.
  std::string projectile;

  /// Replaces any model in either hand with this weapon's (in the hand `isRightHanded` picks)
  /// and swaps the animator's set: this weapon's override, or back to the plain controller when
  /// the current one is a previous weapon's override. Null hands and animator are skipped.
  void Spawn(engine::Object* rightHand, engine::Object* leftHand, engine::Animator* animator) const;
  /// Renames the hand's "Weapon" child (right hand first) and destroys it: the rename makes a
  /// lookup later in the same frame miss the model that leaves at the end of the frame.
  static void DestroyOldWeapon(engine::Object* rightHand, engine::Object* leftHand);
  engine::Object* GetTransform(engine::Object* rightHand, engine::Object* leftHand) const {
    return isRightHanded ? rightHand : leftHand;
  }
  bool HasProjectile() const { return !projectile.empty(); }
  float GetDamage() const { return weaponDamage; }
  float GetRange() const { return weaponRange; }
};

}  // namespace game
