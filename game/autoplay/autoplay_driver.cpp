/*
 * Runs an unattended session from one per-frame Update. Each frame it first makes sure it has a
 * player, and a newly found player resets the tally, the panels and the pilot together. It then
 * counts what the level shows before acting on it, so a death or level end seen this frame already
 * keeps the pilot from playing. Once the level is over, control passes from the pilot to the
 * panels, or the run is marked finished.
 */
#include "game/autoplay/autoplay_driver.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/input/input_tape.h"
#include "game/core/event_manager.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"

namespace game {

AutoplayReport& AutoplayDriver::report() { return engine::Engine::current().App<AutoplayReport>(); }

AutoplayDriver& AutoplayDriver::Install(engine::Engine& engine, std::uint64_t seed) {
  engine::Scene* scene = engine.scenes().GetActiveScene();
  engine::Object& o = scene->CreateObject("Autoplay");
  engine::DontDestroyOnLoad(o);
  auto& driver = o.AddComponent<AutoplayDriver>();
  // Apart from the game's stream, yet fixed by the same seed.
  driver.mRandom.Seed(seed ^ 0x6a09e667f3bcc908ull);
  return driver;
}

void AutoplayDriver::OnDestroy() {
  if (mListener != 0) {
    // Names the listener by the same object and id that Update registered; the callback is left
    // empty here.
    EventManager::StopListening(Events::WAVE_COMPLETED, Listener::Custom(this, mListener, {}));
  }
}

void AutoplayDriver::Update() {
  engine::Engine& engine = object().engine();
  // What it does at the sticks is the session's input, recorded when the run is.
  engine::InputTape::Source input(engine);
  AutoplayReport& tally = report();
  if (tally.finished) return;
  // Taken once per player object: while the reference holds, the level's state is kept. Without a
  // player, as between levels, Update stops here, so no play time is added.
  if (!mPlayer) {
    mPlayer = engine::Object::FindWithTag(tags::kPlayer);
    if (!mPlayer) return;
    mTally.NewLevel(tally);
    mPanels.NewLevel();
    pilot.NewLevel();
    mLevel = nullptr;
    mRewards = nullptr;
    if (engine::Object* host = engine::Object::FindWithTag(tags::kLevelManager)) {
      mLevel = host->GetComponent<LevelManager>();
      mRewards = host->GetComponent<RewardManager>();
    }
  }
  engine::Object* player = mPlayer.get();
  if (player == nullptr) return;
  // mListener is both the listener's id and the mark that it is registered, so waves are not
  // counted twice. Registration waits until an event manager exists.
  if (mListener == 0 && EventManager::instance() != nullptr) {
    mListener = 1;
    EventManager::StartListening(Events::WAVE_COMPLETED,
                                 Listener::Custom(this, mListener, [](ParamDict*) {
                                   ++AutoplayDriver::report().wavesCleared;
                                 }));
  }
  const float dt = engine.time().deltaTime();
  tally.timePlayed += dt;
  pilot.FindSticksWhileMissing(engine);

  const LevelManager* level = mLevel.get();
  const RewardManager* rewards = mRewards.get();
  // Must come before the levelOver and playerDead checks below, which read the flags this call
  // sets.
  mTally.Count(tally, *player, level, rewards);
  if (rewards != nullptr && !mTally.levelOver()) mPanels.PickBonus(*rewards, mRandom, dt);
  mTally.CountTutorialEnd(tally, level);
  if (mTally.levelOver()) {
    // A person would now read the game-over or level-completed panel, then tap its button (its
    // telemetry goes out meanwhile).
    const float read = mPanels.Read(dt);
    pilot.LetGo();
    if (read > readPanelFor) {
      if (leaveLevels) {
        mPanels.Leave(level, rewards, dt);
      } else {
        tally.finished = true;
      }
    }
    return;
  }
  // Dead, but the game-over state has not been seen yet: wait without steering while the counting
  // above goes on.
  if (mTally.playerDead()) return;
  pilot.Play(engine, *player, mRandom);
}

}  // namespace game
