// Registers the spell definition assets under their resource paths ("Spells/Fireball/Fireball").
#pragma once

namespace engine {
class Engine;
}

namespace content {

void RegisterSpells(engine::Engine& engine);

}  // namespace content
