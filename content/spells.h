// Registers the spell definition assets under their resource paths ("Spells/Fireball/Fireball"),
// one per SpellType from FIREBALL to SHIELD.
#pragma once

#include "game/core/enums.h"

#include <string>

namespace engine {
class Engine;
}

namespace content {

void RegisterSpells(engine::Engine& engine);

/// The resource path of `type`'s definition ("Spells/Fireball/Fireball"); empty for NONE.
std::string SpellPath(game::SpellType type);

}  // namespace content
