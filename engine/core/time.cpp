/*
 * Advances scaled and unscaled frame time from the clock.
 */
#include "engine/core/time.h"

#include <algorithm>

namespace engine {

double Time::realtimeSinceStartup() const { return ToSeconds(mClock->Now()); }

void Time::BeginFrame() {
  const Duration now = mClock->Now();
  const float raw = static_cast<float>(ToSeconds(now - mLastFrame));
  mLastFrame = now;
  ++mFrameCount;
  // A 0.5 s stall counts as 0.333 s by default; at time scale 0.5, mTime then gains 0.167 s.
  mUnscaledDelta = std::min(raw, maximumDeltaTime);
  mDelta = mUnscaledDelta * mTimeScale;
  mUnscaledTime += mUnscaledDelta;
  mTime += mDelta;
}

}  // namespace engine
