/*
 * Each change adds its modifier to a per-character sum and posts a timer that takes it off again;
 * the speed is recomputed from the base and the sum each time.
 */
#include "game/combat/walk_speed_changes.h"

#include "engine/core/object.h"

#include <algorithm>
#include <chrono>

namespace game {

void WalkSpeedChanges::Apply(engine::Component& controller, float& speed, int modifier,
                             int milliseconds) {
  engine::Object& character = controller.object();
  WalkSpeedChanges* changes = character.GetComponent<WalkSpeedChanges>();
  if (changes == nullptr) changes = &character.AddComponent<WalkSpeedChanges>();
  // The base is read only when no change runs or the controller differs; read during a slow, it
  // would make the slowed speed permanent.
  if (changes->mRunning == 0 || changes->mController.get() != &controller) {
    changes->mController = &controller;
    changes->mSpeed = &speed;
    changes->mBase = speed;
    changes->mSum = 0;
    changes->mRunning = 0;
    ++changes->mGeneration;
  }
  changes->mSum += modifier;
  ++changes->mRunning;
  changes->Write();
  changes->PostDelayed(std::chrono::milliseconds(milliseconds),
                       [changes, modifier, generation = changes->mGeneration] {
                         if (generation != changes->mGeneration) return;
                         changes->mSum -= modifier;
                         --changes->mRunning;
                         changes->Write();
                       });
}

// The floor applies to the total: base 4 with -3 and -2 gives 0, then 2 once the -3 ends, then 4.
void WalkSpeedChanges::Write() {
  if (!mController || mSpeed == nullptr) return;
  *mSpeed = mRunning == 0 ? mBase : std::max(0.0f, mBase + static_cast<float>(mSum));
}

}  // namespace game
