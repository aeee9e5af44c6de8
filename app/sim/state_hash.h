// A fingerprint of a match's state: every character's position, health and death, the player's
// gold and kills, and the wave the level is on. Two runs that went the same way give the same
// value; any drift in what the simulation decided shows up in it. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class Engine;
}

namespace sim {

/// FNV-1a over the match state of `engine`'s loaded scenes.
std::uint64_t StateHash(engine::Engine& engine);
/// Sixteen lower-case hex digits.
std::string FormatHash(std::uint64_t hash);

}  // namespace sim
