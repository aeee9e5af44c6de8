/*
 * Keeps two maps of colour records by slot: setting writes only the staged one, and applying
 * copies that into the applied one and raises the change count.
 */
#include "engine/platform/avatar.h"

namespace engine {

void Avatar::SetColor(std::string_view slot, ColorRecord record, bool rebuildTexture) {
  auto it = mStaged.find(slot);
  if (it == mStaged.end()) {
    mStaged.emplace(std::string(slot), std::move(record));
  } else {
    it->second = std::move(record);
  }
  if (rebuildTexture) ApplyColors();
}

void Avatar::ApplyColors() {
  // Staged records stay after the copy, so each later call applies them all again.
  for (const auto& [slot, record] : mStaged) mApplied[slot] = record;
  ++mChangeCount;
}

const ColorRecord* Avatar::StagedColor(std::string_view slot) const {
  auto it = mStaged.find(slot);
  return it == mStaged.end() ? nullptr : &it->second;
}

const ColorRecord* Avatar::AppliedColor(std::string_view slot) const {
  auto it = mApplied.find(slot);
  return it == mApplied.end() ? nullptr : &it->second;
}

}  // namespace engine
