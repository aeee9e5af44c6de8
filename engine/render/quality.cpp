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
  mSlowFor = seconds > kSlowFrameSeconds ? mSlowFor + seconds : 0;
  if (mSlowFor < kSlowForSeconds) return false;
  mFired = true;
  return true;
}

}  // namespace engine::render
