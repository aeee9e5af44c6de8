// One unattended match: a fresh engine on the simulated clock, the game's own start (loading
// scene, menu, level launch), the loadout put in place as a player would have chosen it, and the
// autoplay driver playing until the level ends. Runs on the calling thread, which owns the
// engine for the whole match; nothing it does depends on the wall clock or on other threads.
#pragma once

#include "app/sim/loadout.h"
#include "game/autoplay/spell_tally.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace sim {

struct MatchSpec {
  std::string level = "Lava";
  std::uint64_t seed = 5489u;
  Loadout loadout;
  /// Frames after which an unfinished match is cut off (about 17 minutes of game time).
  int maxFrames = 60000;
  /// The game server's base address; empty plays offline against a refusing loopback port of
  /// the match's own.
  std::string serverUrl;
};

struct MatchResult {
  int run = 0;
  std::uint64_t seed = 0;
  std::string loadout;
  game::CharacterType character = game::CharacterType::WIZARD;
  /// The level ended by itself (completed, or game over).
  bool finished = false;
  /// Cut short by a stop request.
  bool interrupted = false;
  bool completed = false;
  int wavesCleared = 0;
  /// Game seconds to the level-completed panel; negative when the level was not cleared.
  double timeToClear = -1;
  double timePlayed = 0;
  int deaths = 0;
  int gold = 0;
  int kills = 0;
  int frames = 0;
  std::uint64_t hash = 0;
  std::map<game::SpellType, game::SpellRecord> spells;
};

/// A loopback port that refuses connections for as long as this lives: bound, never listening,
/// so no other program can take it meanwhile. Matches are offline, as a run without a server is.
class RefusingPort {
 public:
  /// Throws std::runtime_error when no port can be bound.
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

 private:
  int mFd = -1;
  int mPort = 0;
};

/// Frame length of every simulated frame.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

/// Makes an engine as the game binary does for a headless run (simulated clock, memory-only
/// profile, simulated advertisements, no audio) with `seed`. `adsCloseThemselves` false leaves
/// closing a shown advertisement to the player.
std::unique_ptr<engine::Engine> MakeMatchEngine(std::uint64_t seed, const std::string& serverUrl,
                                                bool adsCloseThemselves = true);

/// Whether `name` is a scene the game can start from its menu as a level (not the loading scene
/// or the menu itself).
bool IsStartableLevel(engine::Engine& engine, const std::string& name);

/// Installs the persistent object that puts `loadout` in place once the menu's controller exists
/// (character, active slots) and on the player once it appears (upgrades). Nothing for the
/// default loadout.
void InstallLoadout(engine::Engine& engine, const Loadout& loadout);

/// Reads the match's outcome from `engine` (after the last frame).
MatchResult Collect(engine::Engine& engine);

/// Plays one match. Returns early, with `finished` false, once `stop` reads true.
MatchResult RunMatch(const MatchSpec& spec, const std::atomic<bool>* stop = nullptr);

}  // namespace sim
