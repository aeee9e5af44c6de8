/*
 * Turns the quality setting to and from its stored text, and slides a window over recent frame
 * times whose running total and slow count are adjusted as frames enter and leave.
 */
#include "engine/render/quality.h"

#include "engine/platform/key_value_store.h"

#include <string>

namespace engine::render {

std::optional<RenderQuality> ParseQuality(std::string_view name) {
  if (name == QualityName(RenderQuality::Low)) return RenderQuality::Low;
  if (name == QualityName(RenderQuality::High)) return RenderQuality::High;
  return std::nullopt;
}

RenderQuality LoadQuality(const KeyValueStore& store) {
  return ParseQuality(store.GetString(kQualityKey)).value_or(RenderQuality::High);
}

void SaveQuality(KeyValueStore& store, RenderQuality quality) {
  store.SetString(kQualityKey, QualityName(quality));
}

bool QualityWatch::Frame(double seconds) {
  if (mFired) return false;
  const auto slow = [](double s) { return s > kSlowFrameSeconds ? 1 : 0; };
  mFrames.push_back(seconds);
  mSpan += seconds;
  mSlow += slow(seconds);
  // Keep the fewest newest frames that still cover two seconds.
  while (mFrames.size() > 1 && mSpan - mFrames.front() >= kSlowForSeconds) {
    mSpan -= mFrames.front();
    mSlow -= slow(mFrames.front());
    mFrames.pop_front();
  }
  // A span still under two seconds decides nothing. After that a strict majority is needed: of 60
  // frames, 30 slow ones stay quiet and 31 fire.
  if (mSpan < kSlowForSeconds || 2 * mSlow <= static_cast<int>(mFrames.size())) return false;
  mFired = true;
  mFrames.clear();
  return true;
}

}  // namespace engine::render
