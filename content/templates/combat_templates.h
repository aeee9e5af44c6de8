// The combat templates: each spell's projectile and hit effect, the gold pile a killed bot
// drops, the weapon models and the weapon pickups. Registered by RegisterCombatTemplates.
#pragma once

#include "game/core/enums.h"
#include "game/core/template_paths.h"

#include <string>

namespace engine {
class Engine;
}

namespace content {

/// "Pickups/GoldPile": the gold pile a kill drops (the level controller's goldPile).
inline constexpr const char* kGoldPileTemplate = game::templates::kGoldPile;

/// "Spells/<Name>/<Name>Projectile"; empty for NONE.
std::string ProjectileTemplatePath(game::SpellType type);
/// "Spells/<Name>/<Name>Hit"; empty for spells without a hit effect.
std::string HitEffectTemplatePath(game::SpellType type);

void RegisterProjectileTemplates(engine::Engine& engine);
void RegisterPickupTemplates(engine::Engine& engine);

}  // namespace content
