/*
 * Builds tweens as shared TweenState records and runs them frame by frame. Each factory packs a
 * `begin` closure that captures start values and an `apply` closure that writes progress, then
 * hands the record to Add, which stores it and returns a handle to the same record. Animate ages
 * the records, calls `begin` once when the delay is over, then `apply` with eased progress, and at
 * the end the completion callback. Killing only marks a record done; the list itself is pruned at
 * the end of Animate, so callbacks can kill tweens while a pass is running.
 */
#include "engine/anim/tween.h"

#include "engine/core/console.h"
#include "engine/core/guard.h"
#include "engine/core/object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <exception>

// [SECTION] Handle
// [SECTION] System
// [SECTION] Free functions

namespace engine {

namespace detail {

// Shared by the system's list and the handles. `done` is final, and `completed` is set only after
// a successful last write, so a killed tween is done but not completed.
struct TweenState {
  float duration = 0;
  float delay = 0;
  Ease ease = Ease::OutQuad;
  bool unscaled = false;
  int bornFrame = 0;
  /// Seconds since it was made, delay included.
  double elapsed = 0;
  bool started = false;
  bool done = false;
  bool completed = false;
  /// What it writes to; tweens of a target stop with it.
  Ref<Object> target;
  // Tells "never had a target" from "the target is gone", since the Ref is empty in both cases.
  // `hasLink` does the same for `link`.
  bool hasTarget = false;
  Ref<Object> link;
  bool hasLink = false;
  /// Reads the start values; false when the target is gone.
  std::function<bool()> begin;
  /// Writes eased progress; false when the target is gone.
  std::function<bool(float)> apply;
  std::function<void()> onComplete;
};

}  // namespace detail

using detail::TweenState;

namespace {

// Not-a-number fails every comparison, so `s < 0` alone would let it through.
float NonNegative(float s) { return (std::isnan(s) || s < 0) ? 0 : s; }

bool Alive(const TweenState& s) { return (!s.hasTarget || s.target) && (!s.hasLink || s.link); }

void RunCallback(TweenState& s) {
  // Moved out before the call, so it cannot run twice, and whatever it captured is released on
  // return. That also breaks the cycle when a callback holds a handle to its own tween.
  auto callback = std::move(s.onComplete);
  s.onComplete = nullptr;
  if (!callback) return;
  Guarded("tween completion", callback);
}

// Jumps to the end and completes; a target that is gone ends it silently instead.
void Finish(TweenState& s) {
  // Set first, so a setter or callback that kills this same tween returns early instead of
  // entering Finish again.
  s.done = true;
  if (!Alive(s)) return;
  // A tween finished during its delay has no start values yet, and `apply` blends from them even
  // at progress 1.
  if (!s.started) {
    s.started = true;
    if (!s.begin()) return;
  }
  if (!s.apply(1)) return;
  s.completed = true;
  RunCallback(s);
}

Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

}  // namespace

float Evaluate(Ease ease, float t) {
  // Progress can arrive slightly below 0, because Animate starts a tween up to its tolerance
  // before the delay is over.
  t = Clamp01(t);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InOutQuad:
      // Two mirrored halves that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 1 - 0.25 / 2
      // = 0.875.
      return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - (1 - t) * (1 - t) * (1 - t);
    case Ease::InOutCubic:
      // The cubic form of the same mirroring: 0.25 gives 0.0625 and 0.75 gives 0.9375.
      return t < 0.5f ? 4 * t * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) * (2 - 2 * t) / 2;
  }
  return t;
}

// [SECTION] Handle

Tween& Tween::SetDelay(float seconds) {
  // Animate subtracts the delay from the total elapsed time each frame, so changing it on a
  // running tween shifts its progress.
  if (mState) mState->delay = NonNegative(seconds);
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  if (mState) mState->ease = ease;
  return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
  if (mState) mState->unscaled = unscaled;
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  // Replaces any earlier callback. On a tween that has ended it is dropped, as nothing would call
  // it any more.
  if (mState && !mState->done) mState->onComplete = std::move(callback);
  return *this;
}

Tween& Tween::SetLink(Object& object) {
  if (mState) {
    mState->link = object;
    mState->hasLink = true;
  }
  return *this;
}

void Tween::Kill(bool complete) {
  if (!mState || mState->done) return;
  if (complete) {
    Finish(*mState);
  } else {
    // The record stays in the system's list until the end of the next Animate, which skips it
    // because of this flag.
    mState->done = true;
  }
}

bool Tween::IsActive() const { return mState && !mState->done; }

bool Tween::IsComplete() const { return mState && mState->completed; }

float Tween::Elapsed() const {
  if (!mState) return 0;
  // With delay 1 and duration 2, an elapsed time of 1.5 gives 0.5 and one of 4 gives 2. Finish
  // leaves `elapsed` alone, so a tween killed with `complete` reports the time it really ran.
  const double run = mState->elapsed - mState->delay;
  return run > 0 ? static_cast<float>(std::min<double>(run, mState->duration)) : 0;
}

// [SECTION] System

// Shakes follow the run's seed too, on a stream of their own so tweens draw nothing the game's
// other random choices would see.
TweenSystem::TweenSystem(Engine& engine) : mEngine(engine) { mRandom.Seed(engine.seed() ^ 0x7733); }

TweenSystem::~TweenSystem() = default;

TweenSystem& TweenSystem::Get() { return Engine::current().System<TweenSystem>(); }

Tween TweenSystem::Add(std::shared_ptr<TweenState> state) {
  state->bornFrame = mEngine.time().frameCount();
  // Factories pass durations through unchecked; clamping here covers them all before Animate
  // compares and divides.
  state->duration = NonNegative(state->duration);
  mTweens.push_back(state);
  return Tween(std::move(state));
}

void TweenSystem::Animate(float dt) {
  const int frame = mEngine.time().frameCount();
  const float unscaledDt = mEngine.time().unscaledDeltaTime();
  // A snapshot: callbacks may start tweens (they count from the next frame) or kill others.
  const auto running = mTweens;
  for (const auto& ptr : running) {
    TweenState& s = *ptr;
    // `done` can turn true during this pass, when an earlier tween's callback kills a later one
    // that the snapshot still holds.
    if (s.done || s.bornFrame == frame) continue;
    if (!Alive(s)) {
      s.done = true;
      continue;
    }
    s.elapsed += s.unscaled ? unscaledDt : dt;
    // The tolerance keeps float frame times summing to a hair under the delay from costing a
    // whole frame.
    constexpr double kEpsilon = 1e-6;
    if (s.elapsed + kEpsilon < s.delay) continue;
    if (!s.started) {
      // Start values are read once, on the first frame past the delay, so a tween picks up changes
      // made to its property while it waited.
      s.started = true;
      if (!s.begin()) {
        s.done = true;
        continue;
      }
    }
    const double run = s.elapsed - s.delay;
    // A zero duration always ends here with t = 1, which keeps it away from the division below.
    // With delay 0.5, duration 2 and elapsed 1.5, run is 1 and t is 0.5, which OutQuad turns into
    // 0.75.
    const bool end = run + kEpsilon >= s.duration;
    const float t = end ? 1.0f : static_cast<float>(run / s.duration);
    if (!s.apply(Evaluate(s.ease, t))) {
      s.done = true;
      continue;
    }
    if (end) {
      // Both flags are set before the callback, so inside it the handle already reads as complete
      // and Kill does nothing.
      s.done = true;
      s.completed = true;
      RunCallback(s);
    }
  }
  // Waits until the loop is over, and also sweeps out tweens killed between frames. Tweens added
  // by callbacks are kept, and the order of the rest is unchanged.
  std::erase_if(mTweens, [](const auto& s) { return s->done; });
}

int TweenSystem::KillTweensOf(const Object& object, bool complete) {
  int n = 0;
  // Finish can run callbacks that add to mTweens, which would invalidate iterators into it. Tweens
  // they start on the same object are not in the copy and survive.
  const auto running = mTweens;
  for (const auto& s : running) {
    // Only the target counts: a tween merely linked to the object is left running.
    if (s->done || !s->hasTarget || s->target.get() != &object) continue;
    ++n;
    if (complete) {
      Finish(*s);
    } else {
      s->done = true;
    }
  }
  return n;
}

namespace {

// A tween of one value read from and written to a component, blending from wherever it is when
// the tween starts. `get` and `set` reach the value; `mix` blends two of them.
template <class C, class V, class Get, class Set, class Mix>
std::shared_ptr<TweenState> PropertyTween(C& target, float duration, Ease ease, V to, Get get,
                                          Set set, Mix mix) {
  auto s = std::make_shared<TweenState>();
  s->duration = duration;
  s->ease = ease;
  // The owning object is the target, so KillTweensOf finds the tween by object, while the closures
  // hold the component itself and end the tween if that ref is empty.
  s->target = target.object();
  s->hasTarget = true;
  Ref<C> ref(target);
  // Shared because `begin` fills it and `apply`, a separate closure, reads it later.
  auto from = std::make_shared<V>();
  s->begin = [ref, from, get] {
    if (!ref) return false;
    *from = get(*ref);
    return true;
  };
  s->apply = [ref, from, to, set, mix](float t) {
    if (!ref) return false;
    set(*ref, mix(*from, to, t));
    return true;
  };
  return s;
}

float MixFloat(float a, float b, float t) { return a + (b - a) * t; }

Color MixColor(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

// `defaultEase` is copied at creation, so changing it later leaves existing tweens as they are.
Tween TweenSystem::Fade(CanvasGroup& group, float to, float duration) {
  return Add(PropertyTween(
      group, duration, defaultEase, to, [](CanvasGroup& g) { return g.alpha; },
      [](CanvasGroup& g, float v) { g.alpha = v; }, MixFloat));
}

Tween TweenSystem::Fade(Graphic& graphic, float to, float duration) {
  return Add(PropertyTween(
      graphic, duration, defaultEase, to, [](Graphic& g) { return g.color.a; },
      [](Graphic& g, float v) { g.color.a = v; }, MixFloat));
}

// Blends alpha as well, so with a Fade running on the same graphic, the tween made later has the
// last word each frame.
Tween TweenSystem::ColorTo(Graphic& graphic, const Color& to, float duration) {
  return Add(PropertyTween(
      graphic, duration, defaultEase, to, [](Graphic& g) { return g.color; },
      [](Graphic& g, const Color& v) { g.color = v; }, MixColor));
}

namespace {

using Getter = Vec3 (Transform::*)() const;
using Setter = void (Transform::*)(const Vec3&);

// The getter and setter pick which Vec3 property is driven. `to` is an absolute end value, not an
// offset.
std::shared_ptr<TweenState> TransformTween(Transform& transform, float duration, Ease ease,
                                           Getter get, Setter set, Vec3 to) {
  auto s = std::make_shared<TweenState>();
  s->duration = duration;
  s->ease = ease;
  s->target = transform.object();
  s->hasTarget = true;
  Ref<Object> ref(transform.object());
  auto from = std::make_shared<Vec3>(0);
  s->begin = [ref, from, get] {
    if (!ref) return false;
    *from = (ref->transform().*get)();
    return true;
  };
  s->apply = [ref, from, set, to](float t) {
    if (!ref) return false;
    (ref->transform().*set)(Mix(*from, to, t));
    return true;
  };
  return s;
}

}  // namespace

Tween TweenSystem::ScaleTo(Transform& transform, const Vec3& to, float duration) {
  return Add(TransformTween(transform, duration, defaultEase, &Transform::localScale,
                            &Transform::SetLocalScale, to));
}

Tween TweenSystem::MoveLocalTo(Transform& transform, const Vec3& to, float duration) {
  return Add(TransformTween(transform, duration, defaultEase, &Transform::localPosition,
                            &Transform::SetLocalPosition, to));
}

std::vector<Vec3> TweenSystem::ShakePath(float duration, const Vec3& strength, int vibrato,
                                         float randomness, bool fadeOut) {
  const float perSecond = std::max(0, vibrato) * NonNegative(duration);
  // Duration 0.5 at vibrato 10 gives 5 segments. The cap is applied before the cast to keep it
  // within int, and the minimum of 2 leaves one displaced point and keeps `segments - 1` above
  // zero for the decay.
  const int segments = std::max(2, static_cast<int>(std::min(perSecond, 10000.0f)));
  const float blend = std::clamp(std::isnan(randomness) ? 0 : randomness, 0.0f, 180.0f) / 180;
  // The first and last points stay zero, so the shake starts and ends at its base value.
  std::vector<Vec3> path(segments + 1, Vec3{0});
  for (int k = 1; k < segments; ++k) {
    const float sign = (k % 2 == 1) ? 1.0f : -1.0f;
    // With 5 segments, points 1 to 4 are scaled by 1, 0.75, 0.5 and 0.25.
    const float decay = fadeOut ? static_cast<float>(segments - k) / (segments - 1) : 1.0f;
    Vec3 p;
    for (int axis = 0; axis < 3; ++axis) {
      // At randomness 90 the blend is 0.5, so a positive point lands between 0 and 1 times the
      // strength. At 0 nothing is drawn from the generator.
      const float f = blend > 0 ? sign + (mRandom.Range(-1.0f, 1.0f) - sign) * blend : sign;
      p[axis] = strength[axis] * f * decay;
    }
    path[k] = p;
  }
  return path;
}

Tween TweenSystem::Shake(Transform& transform, float duration, const Vec3& strength, int vibrato,
                         float randomness, bool fadeOut, bool scale) {
  const Getter get = scale ? &Transform::localScale : &Transform::localPosition;
  const Setter set = scale ? &Transform::SetLocalScale : &Transform::SetLocalPosition;
  auto s = std::make_shared<TweenState>();
  s->duration = duration;
  s->ease = Ease::Linear;
  s->target = transform.object();
  s->hasTarget = true;
  Ref<Object> ref(transform.object());
  auto base = std::make_shared<Vec3>(0);
  // Drawn now, in creation order, so a seeded run replays the same shake.
  auto path = std::make_shared<std::vector<Vec3>>(
      ShakePath(duration, strength, vibrato, randomness, fadeOut));
  s->begin = [ref, base, get] {
    if (!ref) return false;
    *base = (ref->transform().*get)();
    return true;
  };
  s->apply = [ref, base, path, set](float t) {
    if (!ref) return false;
    const int segments = static_cast<int>(path->size()) - 1;
    const float x = t * segments;
    // With 5 segments, t = 0.5 gives x = 2.5, halfway from point 2 to point 3. At t = 1, x is 5
    // and k is held at 4, so `k + 1` stays in range and the blend lands on the last point.
    const int k = std::min(static_cast<int>(x), segments - 1);
    const Vec3 offset = Mix((*path)[k], (*path)[k + 1], x - k);
    (ref->transform().*set)(*base + offset);
    return true;
  };
  return Add(std::move(s));
}

Tween TweenSystem::ShakeScale(Transform& transform, float duration, const Vec3& strength,
                              int vibrato, float randomness, bool fadeOut) {
  return Shake(transform, duration, strength, vibrato, randomness, fadeOut, true);
}

Tween TweenSystem::ShakePosition(Transform& transform, float duration, const Vec3& strength,
                                 int vibrato, float randomness, bool fadeOut) {
  return Shake(transform, duration, strength, vibrato, randomness, fadeOut, false);
}

// Has no target, so KillTweensOf never matches it; besides its handle, only SetLink can stop it
// early.
Tween TweenSystem::Value(float from, float to, float duration, std::function<void(float)> setter) {
  auto s = std::make_shared<TweenState>();
  s->duration = duration;
  s->ease = defaultEase;
  s->begin = [] { return true; };
  s->apply = [from, to, setter = std::move(setter)](float t) {
    if (setter) setter(from + (to - from) * t);
    return true;
  };
  return Add(std::move(s));
}

Tween TweenSystem::Wait(float seconds) {
  auto s = std::make_shared<TweenState>();
  s->duration = seconds;
  s->ease = Ease::Linear;
  s->begin = [] { return true; };
  s->apply = [](float) { return true; };
  return Add(std::move(s));
}

// [SECTION] Free functions

Tween DoFade(CanvasGroup& group, float to, float duration) {
  return TweenSystem::Get().Fade(group, to, duration);
}
Tween DoFade(Graphic& graphic, float to, float duration) {
  return TweenSystem::Get().Fade(graphic, to, duration);
}
Tween DoColor(Graphic& graphic, const Color& to, float duration) {
  return TweenSystem::Get().ColorTo(graphic, to, duration);
}
Tween DoScale(Transform& transform, const Vec3& to, float duration) {
  return TweenSystem::Get().ScaleTo(transform, to, duration);
}
Tween DoScale(Transform& transform, float to, float duration) {
  return TweenSystem::Get().ScaleTo(transform, Vec3{to}, duration);
}
Tween DoLocalMove(Transform& transform, const Vec3& to, float duration) {
  return TweenSystem::Get().MoveLocalTo(transform, to, duration);
}
Tween DoShakeScale(Transform& transform, float duration, float strength, int vibrato,
                   float randomness, bool fadeOut) {
  // One strength is used for all three axes.
  return TweenSystem::Get().ShakeScale(transform, duration, Vec3{strength}, vibrato, randomness,
                                       fadeOut);
}
Tween DoShakePosition(Transform& transform, float duration, float strength, int vibrato,
                      float randomness, bool fadeOut) {
  return TweenSystem::Get().ShakePosition(transform, duration, Vec3{strength}, vibrato, randomness,
                                          fadeOut);
}
Tween DoValue(float from, float to, float duration, std::function<void(float)> setter) {
  return TweenSystem::Get().Value(from, to, duration, std::move(setter));
}
// The callback sits in the tween's only completion slot, so calling OnComplete on the returned
// handle replaces it, and a plain Kill cancels it.
Tween DoDelayedCall(float seconds, std::function<void()> callback) {
  return TweenSystem::Get().Wait(seconds).OnComplete(std::move(callback));
}
int DoKill(const Object& object, bool complete) {
  return TweenSystem::Get().KillTweensOf(object, complete);
}

}  // namespace engine
