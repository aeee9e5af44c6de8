// The game's sounds, synthesised by code when first played: the menu's and the levels'
// background music loops. Registered as AudioClip assets under the paths below.
#pragma once

namespace engine {
class Engine;
}

namespace content {

inline constexpr const char* kMenuMusic = "Audio/MenuMusic";
inline constexpr const char* kLevelMusic = "Audio/LevelMusic";

void RegisterSounds(engine::Engine& engine);

}  // namespace content
