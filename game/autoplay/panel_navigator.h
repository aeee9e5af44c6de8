// The autoplay run's panel navigation: taps what a person taps on the panels a level shows. It
// picks one of the bonus menu's offers after a moment to read it, and once the level is over and
// its panel has been read, taps the game-over or level-completed panel's button (in the
// tutorial, the exit button) back to the menu, again later if nothing came of the tap.
// Main-thread only.
#pragma once

namespace engine {
class Random;
}

namespace game {

class LevelManager;
class RewardManager;

class PanelNavigator {
 public:
  /// A new level: its panel is unread and untapped.
  void NewLevel();
  /// Adds `dt` to the time the shown end panel has been read; returns the total.
  float Read(float dt) { return mOverFor += dt; }
  /// The bonus menu, while it shows: a tap on one of its buttons after half a second.
  void PickBonus(const RewardManager& rewards, engine::Random& random, float dt);
  /// The level is over: taps the shown panel's button back to the menu, again if nothing came
  /// of the tap.
  void Leave(const LevelManager* level, const RewardManager* rewards, float dt);

 private:
  float mOverFor = 0;
  float mTapAgainIn = 0;
  float mBonusWait = 0.5f;
};

}  // namespace game
