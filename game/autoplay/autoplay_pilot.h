// The autoplay run's steering and casting: plays the player through the same on-screen sticks a
// person uses. It pushes the movement stick to keep its distance from the nearest bot (and to
// fetch gold once it is safe), drags a spell stick toward the nearest bot for a few frames and
// lets go, and taps the shield or blink when a bot comes close. It reads the scene to decide
// (physics queries round the player, never the whole scene) but acts only through the sticks.
// Main-thread only.
#pragma once

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Collider;
class Engine;
class Joystick;
class Object;
class Random;
}  // namespace engine

namespace game {

class GoldPickup;
class Health;
class JoystickBinding;

class AutoplayPilot {
 public:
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

  /// A new level: its sticks are still to be found, its camera is the main one.
  void NewLevel();
  /// Looks for the level's sticks every thirtieth frame while some are missing (the spell
  /// buttons appear when the player's caster starts, after the level's own widgets).
  void FindSticksWhileMissing(engine::Engine& engine);
  /// One frame of play: glance round, steer, cast.
  void Play(engine::Engine& engine, engine::Object& player, engine::Random& random);
  /// Lets go of every stick (the level is over).
  void LetGo();

 private:
  struct Stick {
    engine::Ref<JoystickBinding> binding;
    engine::Ref<engine::Joystick> joystick;
  };
  void FindSticks(engine::Engine& engine);
  engine::Object* NearestBot(const engine::Vec3& from, float& outDistance) const;
  engine::Object* NearestGold(const engine::Vec3& from, float& outDistance) const;
  void Steer(engine::Object& player, engine::Object* bot, float botDistance);
  void Cast(engine::Object& player, engine::Object* bot, float botDistance, engine::Random& random,
            float dt);
  float CameraHeading() const;
  /// The stick vector that walks (or aims a projectile) along world heading `heading`.
  engine::Vec2 StickFor(float heading) const;
  bool OnLava(const engine::Vec3& at) const;
  /// Where to aim a bolt at `bot` so it meets it: ahead by its walk during the flight.
  engine::Vec3 Lead(const engine::Object& player, const engine::Object& bot) const;
  /// Whether nothing but characters lies between the two chests.
  bool InSight(const engine::Object& player, const engine::Object& bot) const;
  /// Refreshes what the pilot knows of the bots, gold piles and incoming projectiles.
  void Look(const engine::Object& player);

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
  /// The tutorial's movement target, while it is there.
  engine::Ref<engine::Object> mTutorialTarget;
  engine::Ref<engine::Joystick> mMove;
  /// The stick being held for a cast, and for how many more frames.
  engine::Ref<engine::Joystick> mHeld;
  int mHeldFrames = 0;
  engine::Vec2 mHeldAim{0, 0};
  bool mHeldBolt = false;
  /// The nearest bot of the last frame, where it was and how it walks.
  engine::Ref<engine::Object> mTarget;
  engine::Vec3 mTargetLast{0};
  engine::Vec3 mTargetVelocity{0};
  float mNextCastIn = 1.0f;
  float mStrafeSign = 1;
  float mStrafeSwitchIn = 0;
};

}  // namespace game
