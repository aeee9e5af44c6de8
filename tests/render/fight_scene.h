// Scenes of characters for the render tests: the four character looks standing in a row, one
// spell effect at a time, and a small fight with health bars and damage numbers. Built from the
// game's own character body and spell looks; the content must be registered first.
#pragma once

#include "engine/core/math.h"
#include "game/core/enums.h"

namespace engine {
class Object;
class Scene;
}  // namespace engine

namespace render_testing {

inline constexpr engine::Color kStone{0.22f, 0.2f, 0.21f, 1};
inline constexpr engine::Color kFightSky{0.08f, 0.06f, 0.1f, 1};
/// The shirt colour put on the wizard's avatar slot: a colour no character has of its own.
inline constexpr engine::Color kShirt{0.95f, 0.1f, 0.85f, 1};

/// "Wizard", "Warrior", "Rogue" and "Bot" at x = -2.4, -0.8, 0.8, 2.4 on flat ground, facing a
/// camera 6 units in front of them, labels hidden; the wizard's "Shirt" slot holds kShirt.
void BuildLineUpScene(engine::Scene& scene);

/// Flat ground and a camera looking at the origin from the front and above; an effect object
/// "Effect" of `type` at the origin, 1 unit up for effects in flight.
void BuildEffectScene(engine::Scene& scene, game::SpellType type);

/// A wizard ("Player") facing three bots ("Bot0".."Bot2"), each with its name, kills and health
/// bar over it.
void BuildFightScene(engine::Scene& scene);

}  // namespace render_testing
