// The autoplay run's tally: what one unattended run achieved (AutoplayReport, kept by the engine
// for the whole run) and the counting of it from what a level shows (AutoplayTally). Main-thread
// only.
#pragma once

#include <string>

namespace engine {
class Object;
}

namespace game {

class LevelManager;
class RewardManager;

/// What one autoplayed run achieved; kept by the engine for the whole run.
struct AutoplayReport {
  int levelsPlayed = 0;
  int levelsCompleted = 0;
  int gameOvers = 0;
  int wavesCleared = 0;
  int kills = 0;
  int gold = 0;
  int deaths = 0;
  /// Game seconds spent in level scenes.
  double timePlayed = 0;
  /// The level ended (completed, or the player died and the game-over menu came up) and the
  /// driver does not leave levels: the run is over.
  bool finished = false;

  /// "levels played N (completed N, game overs N), waves cleared N, kills N, gold N, deaths N,
  /// time played S.S s".
  std::string Summary() const;
};

/// Counts one level after another into the report: kills and gold from the player's record,
/// deaths as the moments the player turns dead, and the level's end once its game-over or
/// level-completed panel (in the tutorial, the last phase's text) shows. Once over, a level stays
/// over: the panel hides on the tap while the menu is still loading.
class AutoplayTally {
 public:
  /// A new level: what earlier ones earned stays in the report.
  void NewLevel(AutoplayReport& report);
  /// Kills, gold, a death, and a game over or a shown level-completed panel.
  void Count(AutoplayReport& report, const engine::Object& player, const LevelManager* level,
             const RewardManager* rewards);
  /// The tutorial is done once its info panel shows the last phase's text.
  void CountTutorialEnd(AutoplayReport& report, const LevelManager* level);

  bool levelOver() const { return mGameOverSeen || mCompletedSeen; }
  bool playerDead() const { return mWasDead; }

 private:
  bool mWasDead = false;
  bool mCompletedSeen = false, mGameOverSeen = false;
  // Kills and gold of earlier levels of this run, and the gold the player had on arrival.
  int mKillsBefore = 0, mGoldBefore = 0;
  int mGoldAtStart = 0;
  bool mGoldSeen = false;
};

}  // namespace game
