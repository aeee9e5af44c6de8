// RunSummary counts what happens in a level of an unattended run and writes one console line per
// second of game time (bots alive, projectiles in flight, casts and deaths so far) and one more
// when asked at the end. Lives on an object kept across scene loads; main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace game {

class Health;
class Projectile;

/// What a level run has seen so far.
struct RunTally {
  int botsAlive = 0;
  int bots = 0;
  int projectilesInFlight = 0;
  int casts = 0;
  int botDeaths = 0;
  int playerDeaths = 0;
  std::string wave;

  /// "bots alive 3/4, projectiles in flight 2, casts 17, deaths 5 (player 0), wave 2".
  std::string Line() const;
};

class RunSummary : public engine::Component {
 public:
  /// Makes the persistent summary in the active scene.
  static RunSummary& Install(engine::Engine& engine);
  /// The summary of the installed one, or null.
  static RunSummary* Find();

  /// Game seconds between lines.
  float period = 1;

  void Update() override;
  /// Writes the final line ("Run summary: " + the tally).
  void PrintFinal() const;
  const RunTally& tally() const { return mTally; }

 private:
  void Count();

  RunTally mTally;
  std::string mLevel;
  float mLevelTime = 0;
  float mNextLine = 0;
  std::vector<std::pair<engine::Ref<Health>, bool>> mHealth;
  std::vector<const Projectile*> mLastProjectiles;
};

}  // namespace game
