/*
 * Turns a volume percentage, read from the profile or chosen on a slider, into a bus gain and a
 * label. Loading reads, applies and shows; changing applies, shows and stores. Both clamp to
 * 0..100 first, so no other value reaches the bus.
 */
#include "game/shell/volumes.h"

#include "engine/core/engine.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/shell/constants.h"
#include "game/shell/profile_store.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {
namespace {

constexpr int kFullVolume = 100;

void Apply(engine::AudioBus bus, int percent) {
  engine::Engine& e = engine::Engine::current();
  if (e.HasService<engine::AudioService>()) {
    // The cast makes this a float division: 40 gives a gain of 0.4, where integers would give 0.
    e.Service<engine::AudioService>().SetBusVolume(bus, static_cast<float>(percent) / kFullVolume);
  }
}

void Show(engine::Text* text, int percent) {
  if (text != nullptr) text->text = std::to_string(percent) + "%";
}

}  // namespace

const VolumeSetting& MusicVolume() {
  static const VolumeSetting v{Constants::MusicVolumeKey, engine::AudioBus::Music};
  return v;
}

const VolumeSetting& EffectsVolume() {
  static const VolumeSetting v{Constants::EffectsVolumeKey, engine::AudioBus::Effects};
  return v;
}

int LoadVolume(const VolumeSetting& v, engine::Slider* slider, engine::Text* text) {
  int percent = kFullVolume;
  try {
    // A stored 130 becomes 100. An unreadable value throws before the assignment, so the initial
    // 100 stands.
    percent = std::clamp(ProfileStore::ReadInt(v.key).value_or(kFullVolume), 0, kFullVolume);
  } catch (const UnreadableValue& e) {
    ProfileStore::ReportUnreadable(v.key, e.what());
  }
  Apply(v.bus, percent);
  if (slider != nullptr) slider->SetValueWithoutNotify(static_cast<float>(percent));
  Show(text, percent);
  return percent;
}

void ChangeVolume(const VolumeSetting& v, float percent, engine::Text* text) {
  // Halves round away from zero, so 49.5 is stored as 50.
  const int value = std::clamp(static_cast<int>(std::lround(percent)), 0, kFullVolume);
  Apply(v.bus, value);
  Show(text, value);
  ProfileStore::WriteChange(v.key, value);
}

}  // namespace game
