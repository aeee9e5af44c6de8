// The game's short sound effects, synthesised by code on first play (a cast per spell, a hit, a
// death, a gold pickup, a button click, a completed wave). Registered as AudioClip assets.
#pragma once

#include "game/core/enums.h"

#include <string>

namespace engine {
class Engine;
}

namespace content {

inline constexpr const char* kHitSound = "Audio/Hit";
inline constexpr const char* kDeathSound = "Audio/Death";
inline constexpr const char* kGoldSound = "Audio/Gold";
inline constexpr const char* kClickSound = "Audio/Click";
inline constexpr const char* kWaveCompletedSound = "Audio/WaveCompleted";

/// "Audio/Cast/<Spell>"; empty for NONE.
std::string CastSoundPath(game::SpellType type);

void RegisterSoundEffects(engine::Engine& engine);

}  // namespace content
