// Physics layers: the engine's built-in ones the game uses and the game's own, with the numbers
// DefineGameLayers gives them at start-up, and the masks built from them once, at compile time.
// Terrain texture layers (the painted weight maps of a terrain) are numbered apart, below.
#pragma once

#include "engine/core/layers.h"

namespace game::layers {

// The engine's built-in layers.
inline constexpr int kDefault = 0;
inline constexpr int kIgnoreRaycast = 2;
inline constexpr int kUi = 5;

// The game's own.
/// Bots' bodies: what spells hit.
inline constexpr int kHitable = 8;
inline constexpr char kHitableName[] = "Hitable";
/// The player's body; the player moves here while hidden by a frost nova.
inline constexpr int kHitablePlayer = 9;
inline constexpr char kHitablePlayerName[] = "HitablePlayer";
/// What characters stand on (terrain, lava): kept apart so aiming and obstacle checks skip it.
inline constexpr int kGround = 10;
inline constexpr char kGroundName[] = "Ground";

constexpr engine::LayerMask Bit(int layer) { return engine::LayerMask{1} << layer; }

/// What characters' ground probes stand on.
inline constexpr engine::LayerMask kGroundMask = Bit(kDefault) | Bit(kGround);
/// Every character's body.
inline constexpr engine::LayerMask kCharactersMask = Bit(kHitable) | Bit(kHitablePlayer);

/// Names the game's own layers in `names`.
void DefineGameLayers(engine::Layers& names);

// Terrain texture layers.
/// The painted lava of Ruins and Oasis: it burns like the lava meshes.
inline constexpr int kPaintedLavaTerrain = 2;

}  // namespace game::layers
