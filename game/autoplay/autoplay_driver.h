// The autoplay driver: plays the player through the same on-screen sticks a person uses. It
// pushes the movement stick to keep its distance from the nearest bot (and to fetch gold once it
// is safe), drags a spell stick toward the nearest bot for a few frames and lets go, and taps the
// shield or blink when a bot comes close. It reads the scene to decide but acts only through the
// sticks; its choices draw on a generator of its own seeded from the run's seed, so a seed fixes a
// run and the game's own draws are the same with or without it (a replay plays without it). When a
// level ends it either stops (a run of one level) or taps the game-over or level-completed panel's
// button (in the tutorial, once its last phase shows, the exit button) back to the menu, as a
// person would, so the next level can follow. It keeps the run's tally for the end report. Lives on
// a persistent object; Update on the main thread.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class Collider;
class Engine;
class Joystick;
class Object;
}  // namespace engine

namespace game {

class GoldPickup;
class Health;
class JoystickBinding;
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

class AutoplayDriver : public engine::Component {
 public:
  /// Makes the persistent driver object; its tally is AutoplayDriver::report(). `seed` is the
  /// run's.
  static AutoplayDriver& Install(engine::Engine& engine, std::uint64_t seed = 5489u);
  static AutoplayReport& report();

  // Scene configuration.
  /// Distances it keeps from the nearest bot, in units.
  float preferredMin = 6, preferredMax = 9;
  /// A bot this close makes it raise the shield or blink away.
  float threatDistance = 3.5f;
  /// Frames a spell stick is held before letting go, drawn from this range for each cast (the
  /// aiming line shows meanwhile), about as long as a thumb takes to aim.
  int aimFramesMin = 15, aimFramesMax = 36;
  /// Farthest bot it casts at.
  float castRange = 12;
  /// How near the nearest bot must be for the bursts round the caster (blast, frost nova) to
  /// reach it: a little inside their radius, since the bot moves during the cast.
  float blastReach = 2.5f, frostNovaReach = 4.5f;
  /// At a level's end, go back to the menu through the panel's button instead of ending the run.
  bool leaveLevels = false;
  /// Game seconds a finished level's panel is read before its button is tapped (or the run ends).
  float readPanelFor = 1.0f;

  // Engine callbacks.
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Stick {
    engine::Ref<JoystickBinding> binding;
    engine::Ref<engine::Joystick> joystick;
  };
  void FindSticks();
  engine::Object* NearestBot(const engine::Vec3& from, float& outDistance) const;
  engine::Object* NearestGold(const engine::Vec3& from, float& outDistance) const;
  void Steer(engine::Object& player, engine::Object* bot, float botDistance);
  void Cast(engine::Object& player, engine::Object* bot, float botDistance);
  float CameraHeading() const;
  /// The stick vector that walks (or aims a projectile) along world heading `heading`.
  engine::Vec2 StickFor(float heading) const;
  bool OnLava(const engine::Vec3& at) const;
  /// Where to aim a bolt at `bot` so it meets it: ahead by its walk during the flight.
  engine::Vec3 Lead(const engine::Object& player, const engine::Object& bot) const;
  /// Whether nothing but characters lies between the two chests.
  bool InSight(const engine::Object& player, const engine::Object& bot) const;
  /// Refreshes what the driver knows of the bots, gold piles and incoming projectiles.
  void Look(const engine::Object& player);
  /// Updates the report; true when the player cannot act (dead, or the level is over).
  bool Tally(engine::Object& player);
  void PickBonus(const RewardManager& rewards);
  /// The level is over: taps the shown panel's button back to the menu, again if nothing came
  /// of the tap.
  void Leave();

  engine::Random mRandom;
  std::vector<Stick> mSticks;
  struct SeenBot {
    engine::Ref<engine::Object> bot;
    engine::Ref<Health> health;
  };
  std::vector<SeenBot> mBots;
  std::vector<engine::Ref<GoldPickup>> mGold;
  bool mIncoming = false;
  /// The nearest bot is behind something a projectile would hit.
  bool mBlocked = false;
  std::vector<engine::Collider*> mSeen;  // query buffer
  int mLookIn = 0;
  int mSteerIn = 0;
  engine::Vec2 mPush{0, 0};  // the movement stick's last push
  engine::Ref<engine::Object> mCamera;
  engine::Ref<LevelManager> mLevel;
  engine::Ref<RewardManager> mRewards;
  /// The tutorial's movement target, while it is there.
  engine::Ref<engine::Object> mTutorialTarget;
  engine::Ref<engine::Joystick> mMove;
  engine::Ref<engine::Object> mPlayer;
  /// The stick being held for a cast, and for how many more frames.
  engine::Ref<engine::Joystick> mHeld;
  int mHeldFrames = 0;
  engine::Vec2 mHeldAim{0, 0};
  bool mHeldBolt = false;
  /// The nearest bot of the last frame, where it was and how it walks.
  engine::Ref<engine::Object> mTarget;
  engine::Vec3 mTargetLast{0};
  engine::Vec3 mTargetVelocity{0};
  float mNextCastIn = 0;
  float mStrafeSign = 1;
  float mStrafeSwitchIn = 0;
  bool mWasDead = false;
  float mOverFor = 0;
  bool mCompletedSeen = false, mGameOverSeen = false;
  float mTapAgainIn = 0;
  float mBonusWait = 0.5f;
  // Kills and gold of earlier levels of this run, and the gold the player had on arrival.
  int mKillsBefore = 0, mGoldBefore = 0;
  int mGoldAtStart = 0;
  bool mGoldSeen = false;
  int mListener = 0;
};

}  // namespace game
