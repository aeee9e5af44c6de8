// The autoplay driver: plays the player through the same on-screen sticks a person uses, in three
// parts: the pilot steers and casts (autoplay_pilot.h), the panel navigator taps the level's
// panels (panel_navigator.h), the tally counts the run for the end report (autoplay_report.h).
// Its choices draw on a generator of its own seeded from the run's seed, so a seed fixes a run and
// the game's own draws are the same with or without it (a replay plays without it). When a level
// ends it either stops (a run of one level) or taps the game-over or level-completed panel's
// button (in the tutorial, once its last phase shows, the exit button) back to the menu, as a
// person would, so the next level can follow. Lives on a persistent object; Update on the main
// thread.
#pragma once

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "game/autoplay/autoplay_pilot.h"
#include "game/autoplay/autoplay_report.h"
#include "game/autoplay/panel_navigator.h"

#include <cstdint>

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

class LevelManager;
class RewardManager;

class AutoplayDriver : public engine::Component {
 public:
  /// Makes the persistent driver object; its tally is AutoplayDriver::report(). `seed` is the
  /// run's.
  static AutoplayDriver& Install(engine::Engine& engine, std::uint64_t seed = 5489u);
  static AutoplayReport& report();

  // Scene configuration.
  /// How it steers and casts.
  AutoplayPilot pilot;
  /// At a level's end, go back to the menu through the panel's button instead of ending the run.
  bool leaveLevels = false;
  /// Game seconds a finished level's panel is read before its button is tapped (or the run ends).
  float readPanelFor = 1.0f;

  // Engine callbacks.
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Random mRandom;
  AutoplayTally mTally;
  PanelNavigator mPanels;
  engine::Ref<engine::Object> mPlayer;
  engine::Ref<LevelManager> mLevel;
  engine::Ref<RewardManager> mRewards;
  int mListener = 0;
};

}  // namespace game
