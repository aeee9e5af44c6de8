// Tweens: a value moving to a target over time (an opacity fade, a colour, a scale, a move, a
// shake, or a plain wait) with an ease, a delay and a completion callback. The TweenSystem
// advances them once a frame in the engine's animate phase, in the order they were made; one
// made during a frame starts counting in the next. Scaled game time by default, unscaled on
// request. A tween whose target (or linked object) is destroyed stops silently: no more writes
// and no callback. Tweens run on inactive objects too (a hidden panel still grows back).
// Start values are read when the delay ends. Main-thread only.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/random.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class CanvasGroup;
class Graphic;
class Object;
class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic };

/// The eased progress for linear progress `t` in 0..1 (0 and 1 map to themselves).
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState;
}

/// A handle to a running tween; copies refer to the same tween. A default handle, or one whose
/// tween has ended, ignores every call.
class Tween {
 public:
  Tween() = default;

  /// Waits `seconds` before starting (negative or not-a-number: none).
  Tween& SetDelay(float seconds);
  Tween& SetEase(Ease ease);
  /// Runs on unscaled time, so it moves while the game is paused (timeScale 0).
  Tween& SetUnscaled(bool unscaled = true);
  /// Called once, right after the tween writes its final value.
  Tween& OnComplete(std::function<void()> callback);
  /// Also stops silently when `object` is destroyed (for waits and value tweens whose
  /// callback belongs to an object).
  Tween& SetLink(Object& object);

  /// Stops the tween. With `complete` it first jumps to the end value and calls OnComplete.
  void Kill(bool complete = false);
  /// Neither completed nor stopped.
  bool IsActive() const;
  bool IsComplete() const;
  /// Seconds run since the delay ended (0 while waiting).
  float Elapsed() const;

 private:
  friend class TweenSystem;
  explicit Tween(std::shared_ptr<detail::TweenState> state) : mState(std::move(state)) {}
  std::shared_ptr<detail::TweenState> mState;
};

class TweenSystem : public EngineSystem {
 public:
  explicit TweenSystem(Engine& engine);
  ~TweenSystem() override;

  /// The tween system of the current engine.
  static TweenSystem& Get();

  void Animate(float dt) override;
  /// Before animators, which may read what tweens wrote.
  int order() const override { return -100; }

  /// A canvas group's alpha.
  Tween Fade(CanvasGroup& group, float to, float duration);
  /// A graphic's colour alpha, keeping its colour.
  Tween Fade(Graphic& graphic, float to, float duration);
  Tween ColorTo(Graphic& graphic, const Color& to, float duration);
  /// Local scale.
  Tween ScaleTo(Transform& transform, const Vec3& to, float duration);
  /// Local position.
  Tween MoveLocalTo(Transform& transform, const Vec3& to, float duration);
  /// Shakes local scale around its start value and returns to it. The shake visits
  /// max(2, vibrato x duration) - 1 points, alternating in sign, each axis at most `strength`
  /// away; `randomness` (0..180) blends each point's axes toward uniform random values from
  /// the system's generator; `fadeOut` shrinks later points toward the end.
  Tween ShakeScale(Transform& transform, float duration, const Vec3& strength, int vibrato = 10,
                   float randomness = 90, bool fadeOut = true);
  /// The same shake on local position.
  Tween ShakePosition(Transform& transform, float duration, const Vec3& strength, int vibrato = 10,
                      float randomness = 90, bool fadeOut = true);
  /// Calls `setter` with a value going from `from` to `to`.
  Tween Value(float from, float to, float duration, std::function<void(float)> setter);
  /// Waits `seconds` and completes (pair with OnComplete).
  Tween Wait(float seconds);

  /// Stops every tween whose target is `object` (or one of its components or its transform);
  /// returns how many.
  int KillTweensOf(const Object& object, bool complete = false);

  /// Reseeds the generator shakes draw from (the same seed replays the same shakes).
  void SetSeed(std::uint64_t seed) { mRandom.Seed(seed); }
  /// The ease of new tweens except shakes (which are linear between their points).
  Ease defaultEase = Ease::OutQuad;

 private:
  Tween Add(std::shared_ptr<detail::TweenState> state);
  std::vector<Vec3> ShakePath(float duration, const Vec3& strength, int vibrato, float randomness,
                              bool fadeOut);
  Tween Shake(Transform& transform, float duration, const Vec3& strength, int vibrato,
              float randomness, bool fadeOut, bool scale);

  Engine& mEngine;
  std::vector<std::shared_ptr<detail::TweenState>> mTweens;
  // Its own stream, so cosmetic shakes never shift the game's random choices.
  Random mRandom{0x7733};
};

// The same on the current engine's system, read as verbs of the target.
Tween DoFade(CanvasGroup& group, float to, float duration);
Tween DoFade(Graphic& graphic, float to, float duration);
Tween DoColor(Graphic& graphic, const Color& to, float duration);
Tween DoScale(Transform& transform, const Vec3& to, float duration);
Tween DoScale(Transform& transform, float to, float duration);
Tween DoLocalMove(Transform& transform, const Vec3& to, float duration);
Tween DoShakeScale(Transform& transform, float duration, float strength = 1, int vibrato = 10,
                   float randomness = 90, bool fadeOut = true);
Tween DoShakePosition(Transform& transform, float duration, float strength = 1, int vibrato = 10,
                      float randomness = 90, bool fadeOut = true);
Tween DoValue(float from, float to, float duration, std::function<void(float)> setter);
/// Calls `callback` after `seconds`.
Tween DoDelayedCall(float seconds, std::function<void()> callback);
int DoKill(const Object& object, bool complete = false);

}  // namespace engine
