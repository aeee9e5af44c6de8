/*
 * Builds an engine for one unattended match, steps it frame by frame and gathers the outcome.
 * RunMatch ties the parts together: it reserves a refusing port when no server is given, makes the
 * engine, loads the first scene, then installs the loadout, the driver and the launcher before the
 * first step. From there the installed objects act inside Step, while the loop watches the shared
 * AutoplayReport and the level-completed panel. Collect reads the counters and the state hash from
 * the engine afterwards, and RunMatch adds what only it knows.
 */
#include "app/sim/match.h"

#include "app/sim/state_hash.h"
#include "content/content.h"
#include "content/spells.h"
#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/audio.h"
#include "engine/platform/device.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"
#include "game/characters/player_logic.h"
#include "game/core/spell.h"
#include "game/level/reward_manager.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/services.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace sim {
namespace {

/// Puts a loadout in place the way the menu would have: on the menu's controller before the
/// launcher starts the level (it is made first, so it updates first in that frame), and on the
/// player as soon as it exists.
class LoadoutApplier : public engine::Component {
 public:
  Loadout loadout;

  // Runs each frame but acts only when it sees a controller or player it has not handled yet, so a
  // replaced one gets the loadout again.
  void Update() override {
    game::AutoHostClient* host = game::AutoHostClient::_instance();
    if (host != nullptr && host != mHost) {
      mHost = host;
      ApplyToMenu(*host);
    }
    if (!loadout.upgrades.empty()) {
      engine::Object* player = engine::Object::FindWithTag("Player");
      if (player != nullptr && player != mPlayer.get()) {
        if (auto* logic = player->GetComponent<game::PlayerLogic>()) {
          for (const auto& [spell, kinds] : loadout.upgrades) {
            // Assigns rather than adds, so applying twice does no harm; upgrades the loadout does
            // not name keep their values.
            for (const auto& [kind, value] : kinds) logic->spellUpgrades[spell][kind] = value;
          }
          // Remembered only once the upgrades are in. A player still without its PlayerLogic is
          // tried again next frame.
          mPlayer = player;
        }
      }
    }
  }

 private:
  void ApplyToMenu(game::AutoHostClient& host) {
    auto& owned = game::AutoHostClient::PlayerCharacters();
    // Adds the character to the owned ones if it is missing, without a duplicate, before selecting
    // it.
    if (std::find(owned.begin(), owned.end(), loadout.character) == owned.end()) {
      owned.push_back(loadout.character);
    }
    // The enum's integer value serves as the avatar index, so the two orders must agree.
    host.currentAvatarIndex = static_cast<int>(loadout.character);
    auto& slots = game::AutoHostClient::ActiveSpells();
    engine::Engine& e = object().engine();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // Writes every slot, so no default spell stays behind: with two spells and three slots, the
      // third becomes null.
      slots[i] = i < loadout.spells.size()
                     ? e.resources().LoadShared<game::Spell>(content::SpellPath(loadout.spells[i]))
                     : nullptr;
    }
  }

  const game::AutoHostClient* mHost = nullptr;
  engine::Ref<engine::Object> mPlayer;
};

/// A device of its own for each match: a fixed identity and a clock that stands still, so no
/// wall-clock reading can reach a match.
class SimulatedDevice final : public engine::Device {
 public:
  std::string DeviceId() override { return "simulated"; }
  std::string RegionName() override { return std::string(engine::kUnknownRegion); }
  std::chrono::system_clock::time_point Now() override {
    // A fixed 490,560 hours after the clock's epoch; leap days are not counted, and only its being
    // constant matters here.
    return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 56));
  }
  void Vibrate() override {}
};

// Tells whether the level-completed panel is showing. The caller keeps `cache` between calls;
// while it is empty the scene is searched only on frames divisible by 30, so a new manager can be
// noticed up to 29 frames late. Once found, the panel is checked on every call.
bool LevelCompleted(engine::Engine& e, engine::Ref<game::RewardManager>& cache) {
  if (!cache) {
    // Looked up again only now and then: the level scene replaces the menu mid-run.
    if (e.time().frameCount() % 30 != 0) return false;
    cache = e.FindObjectOfType<game::RewardManager>();
    if (!cache) return false;
  }
  const engine::Object* panel = cache->levelCompletedMenu.get();
  return panel != nullptr && panel->activeInHierarchy();
}

}  // namespace

// Binds to port 0, which makes the system choose a free port; getsockname then tells which one it
// was.
RefusingPort::RefusingPort() {
  mFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The destructor does not run when a constructor throws, so the socket must be closed here.
    if (mFd >= 0) ::close(mFd);
    throw std::runtime_error("cannot reserve a loopback port for offline play");
  }
  mPort = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { ::close(mFd); }

// The content is registered before the services are installed, as in the game's own start. Leaving
// config.profileDir unset keeps side-by-side matches from sharing a folder.
std::unique_ptr<engine::Engine> MakeMatchEngine(std::uint64_t seed, const std::string& serverUrl,
                                                bool adsCloseThemselves) {
  engine::EngineConfig config;
  config.clock = std::make_shared<engine::SimulatedClock>();
  config.seed = seed;
  // Timers only hand their work back to the frame, in due order; one worker is plenty.
  config.workerThreads = 1;
  auto e = std::make_unique<engine::Engine>(config);
  content::RegisterAll(*e);
  game::Settings settings;
  settings.serverUrl = serverUrl;
  game::ServiceOverrides choices;
  choices.device = std::make_unique<SimulatedDevice>();
  choices.ads.emplace().autoClose = adsCloseThemselves;
  // No audio service: the mixer is one per process and matches run side by side.
  choices.sound = game::ServiceOverrides::Sound::None;
  game::InstallServices(*e, settings, std::move(choices));
  e->App<engine::RunMode>().batchMode = true;
  return e;
}

bool IsStartableLevel(engine::Engine& engine, const std::string& name) {
  return name != "Loading" && name != "Menu" && engine.scenes().IsRegistered(name);
}

// Needs an active scene, so load one first. The object must outlive scene changes because the
// menu's controller and the player appear in later scenes.
void InstallLoadout(engine::Engine& engine, const Loadout& loadout) {
  if (!loadout.custom) return;
  engine::Object& o = engine.scenes().GetActiveScene()->CreateObject("Loadout");
  engine::DontDestroyOnLoad(o);
  o.AddComponent<LoadoutApplier>().loadout = loadout;
}

// Fills only what the engine can tell; run, seed, loadout, character, interrupted, completed and
// timeToClear keep their defaults for the caller to set.
MatchResult Collect(engine::Engine& engine) {
  const game::AutoplayReport& tally = engine.App<game::AutoplayReport>();
  MatchResult r;
  r.finished = tally.finished;
  r.wavesCleared = tally.wavesCleared;
  r.timePlayed = tally.timePlayed;
  r.deaths = tally.deaths;
  r.gold = tally.gold;
  r.kills = tally.kills;
  r.frames = engine.time().frameCount();
  r.hash = StateHash(engine);
  r.spells = engine.App<game::SpellTally>().bySpell;
  return r;
}

MatchResult RunMatch(const MatchSpec& spec, const std::atomic<bool>* stop) {
  // Declared before the engine so that it is destroyed after it: the port stays reserved until the
  // engine is gone.
  std::optional<RefusingPort> port;
  if (spec.serverUrl.empty()) port.emplace();
  std::unique_ptr<engine::Engine> owned =
      MakeMatchEngine(spec.seed, port ? port->url() : spec.serverUrl);
  engine::Engine& e = *owned;
  e.scenes().LoadSceneNow("Loading");
  // Must come before the launcher, or the level could start before the menu holds the loadout.
  InstallLoadout(e, spec.loadout);
  game::AutoplayDriver::Install(e, spec.seed);
  game::LevelLauncher::Install(e, spec.level);

  double clearedAt = -1;
  engine::Ref<game::RewardManager> rewards;
  // A reference, not a copy: the loop condition sees `finished` change during Step.
  const game::AutoplayReport& tally = e.App<game::AutoplayReport>();
  bool interrupted = false;
  for (int frame = 0; frame < spec.maxFrames && !tally.finished; ++frame) {
    // Checked before each step, so a request made beforehand plays no frame but still returns a
    // result. Relaxed order is enough, as no other data is passed along with the flag.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      interrupted = true;
      break;
    }
    e.Step(kFrameSeconds);
    // Keeps the first sighting only; -1 means not cleared so far.
    if (clearedAt < 0 && LevelCompleted(e, rewards)) clearedAt = tally.timePlayed;
  }
  MatchResult r = Collect(e);
  r.seed = spec.seed;
  r.loadout = spec.loadout.name;
  r.character = spec.loadout.character;
  r.interrupted = interrupted;
  // Independent of `finished`: a match cut off by maxFrames after the panel appeared is completed
  // but not finished, and is not marked interrupted.
  r.completed = clearedAt >= 0;
  r.timeToClear = clearedAt;
  return r;
}

}  // namespace sim
