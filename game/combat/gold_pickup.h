// GoldPickup: the gold pile a killed bot leaves. The living player walking into its trigger
// records "Player Picked Gold", gains 10 gold and removes the pile; anything else leaves it. It
// is taken once however many of the player's colliders touch it in one step. Main-thread only.
#pragma once

#include "engine/core/component.h"

#include <string>

namespace game {

class GoldPickup : public engine::Component {
 public:
  static constexpr int kGold = 10;

  // Scene configuration.

  /// AudioClip asset played when the player takes the pile; empty for silence.
  std::string pickupSound;

  void OnTriggerEnter(engine::Collider& other) override;

  bool isTaken() const { return mTaken; }

 private:
  bool mTaken = false;
};

}  // namespace game
