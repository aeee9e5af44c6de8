// The player's two volume settings, music and sound effects: integers 0..100 in the profile
// (100 when absent), applied to the audio service's buses. The menu's settings and the in-level
// menu change them through here. Main-thread only.
#pragma once

#include "engine/platform/audio.h"

#include <string_view>

namespace engine {
class Slider;
class Text;
}  // namespace engine

namespace game {

struct VolumeSetting {
  std::string_view key;
  engine::AudioBus bus;
};

/// The two settings; their keys are Constants::MusicVolumeKey and EffectsVolumeKey.
const VolumeSetting& MusicVolume();
const VolumeSetting& EffectsVolume();

/// The stored volume (0..100; 100 when absent or unreadable), applied to its bus and shown on
/// `slider` (without raising its change) and as "N%" in `text`, where given.
int LoadVolume(const VolumeSetting& v, engine::Slider* slider = nullptr,
               engine::Text* text = nullptr);
/// A change by the player: rounded and clamped to 0..100, applied at once, shown in `text` and
/// stored.
void ChangeVolume(const VolumeSetting& v, float percent, engine::Text* text = nullptr);

}  // namespace game
