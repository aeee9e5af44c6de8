// WeaponPickup: a weapon lying in the level. The living player walking into its trigger equips
// the weapon; the pickup then hides (collider off, children inactive) for `respawnTime` seconds
// and comes back. Taken once however many of the player's colliders touch it in one step.
// Main-thread only; the wait is a routine of this component.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

#include <memory>

namespace game {

struct Weapon;

class WeaponPickup : public engine::Component {
 public:
  // Scene configuration.
  std::shared_ptr<Weapon> weapon;
  float respawnTime = 5;

  void OnTriggerEnter(engine::Collider& other) override;

  /// Enables the pickup's own collider and activates every direct child, or the opposite.
  void ShowPickup(bool shouldShow);
  bool isShown() const { return mShown; }

 private:
  engine::Routine HideForSeconds(float seconds);

  bool mShown = true;
};

}  // namespace game
