// Frame time as components read it. Advanced once per frame by the engine from its Clock; inside
// FixedUpdate deltaTime() reads the fixed step, as physics code expects. Main-thread only.
#pragma once

#include "engine/core/clock.h"

namespace engine {

class Time {
 public:
  static constexpr float kFixedDeltaSeconds = 0.02f;
  /// Slack when comparing accumulated frame times with due times (float deltas add up unevenly).
  static constexpr double kEpsilonSeconds = 1e-6;

  /// Scaled seconds of the current frame (the fixed step inside FixedUpdate).
  float deltaTime() const { return mInFixedStep ? kFixedDeltaSeconds * mTimeScale : mDelta; }
  float unscaledDeltaTime() const { return mUnscaledDelta; }
  float fixedDeltaTime() const { return kFixedDeltaSeconds; }
  /// Scaled seconds since the first frame, at the start of this frame.
  float time() const { return static_cast<float>(mTime); }
  double timeAsDouble() const { return mTime; }
  float unscaledTime() const { return static_cast<float>(mUnscaledTime); }
  float fixedTime() const { return static_cast<float>(mFixedTime); }
  /// Seconds on the clock since the engine started, read now (not at the frame start).
  double realtimeSinceStartup() const;
  /// Frames begun so far; 1 during the first frame.
  int frameCount() const { return mFrameCount; }
  bool inFixedTimeStep() const { return mInFixedStep; }

  float timeScale() const { return mTimeScale; }
  void SetTimeScale(float scale) { mTimeScale = scale < 0 ? 0 : scale; }

  /// Frames per second the loop aims for when vertical sync is off; -1 runs as fast as it can.
  int targetFrameRate = -1;
  /// 0 turns vertical synchronisation off; 1 waits for every display refresh.
  int vSyncCount = 1;
  /// A longer frame is clamped to this, so a stall never runs a burst of fixed steps.
  float maximumDeltaTime = 1.0f / 3.0f;

 private:
  friend class Engine;
  Time(const Clock& clock) : mClock(&clock), mLastFrame(clock.Now()) {}
  void BeginFrame();

  const Clock* mClock;
  Duration mLastFrame;
  float mDelta = 0;
  float mUnscaledDelta = 0;
  double mTime = 0;
  double mUnscaledTime = 0;
  double mFixedTime = 0;
  int mFrameCount = 0;
  float mTimeScale = 1;
  bool mInFixedStep = false;
};

}  // namespace engine
