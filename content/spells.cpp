// Spell definitions the shell needs: the two every player owns. The combat content adds the rest.
#include "content/spells.h"

#include "engine/core/engine.h"
#include "game/combat/spell.h"

namespace content {
namespace {

void Add(engine::Engine& engine, const std::string& path, game::SpellType type, int cooldown) {
  auto spell = std::make_shared<game::Spell>();
  spell->spellType = type;
  spell->cooldown = cooldown;
  engine.resources().AddAsset<game::Spell>(path, spell);
}

}  // namespace

void RegisterSpells(engine::Engine& engine) {
  Add(engine, "Spells/Fireball/Fireball", game::SpellType::FIREBALL, 2);
  Add(engine, "Spells/Frostbolt/Frostbolt", game::SpellType::FROSTBOLT, 3);
}

}  // namespace content
