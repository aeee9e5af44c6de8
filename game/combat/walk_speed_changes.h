// WalkSpeedChanges: the bookkeeping of the temporary walking-speed changes hits put on one
// character (added on the hit, taken off 5 s later). The controller's speed is its own value
// plus the sum of the running changes, never below 0; when the last change ends it is exactly
// the value it had before the first. Added to a character by the first hit that changes its
// speed; its timers end with the character. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace game {

class WalkSpeedChanges : public engine::Component {
 public:
  /// Adds `modifier` to `speed` (a field of `controller`, on this object) for `milliseconds`.
  static void Apply(engine::Component& controller, float& speed, int modifier, int milliseconds);

  /// The running changes' sum, and how many run.
  int sum() const { return mSum; }
  int running() const { return mRunning; }

 private:
  void Write();

  engine::Ref<engine::Component> mController;
  float* mSpeed = nullptr;
  float mBase = 0;
  int mSum = 0;
  int mRunning = 0;
  /// Bumped when a new controller takes over, so the old one's restores are ignored.
  int mGeneration = 0;
};

}  // namespace game
