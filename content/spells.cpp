// The spell definitions: one line per spell with what a designer tunes (cooldown, price, cast
// animation). Their projectiles are content/templates/projectiles.cpp; their level buttons are
// registered by the player's UI content at "UI/SpellButton/<TYPE>".
#include "content/spells.h"

#include "content/templates/combat_templates.h"
#include "engine/core/engine.h"
#include "game/core/spell.h"
#include "game/core/template_paths.h"

namespace content {
namespace {

struct SpellRow {
  game::SpellType type;
  const char* folder;  // "Spells/<folder>/<folder>"
  int cooldown;
  int purchaseAmount;
  /// Cast animation trigger; empty casts at once.
  const char* animTrigger;
};

// Two default spells are free; the rest cost about a wave or two of gold per 100.
constexpr SpellRow kSpells[] = {
    {game::SpellType::FIREBALL, "Fireball", 2, 0, "attack"},
    {game::SpellType::FROSTBOLT, "Frostbolt", 3, 0, "attack"},
    {game::SpellType::FROSTNOVA, "Frostnova", 8, 150, "blast"},
    {game::SpellType::LIGHTNING, "Lightning", 4, 200, "attack"},
    {game::SpellType::POISONBOLT, "Poisonbolt", 5, 150, "attack"},
    {game::SpellType::METEOR, "Meteor", 10, 300, "blast"},
    {game::SpellType::BLAST, "Blast", 6, 250, "blast"},
    {game::SpellType::BLINK, "Blink", 5, 200, ""},
    {game::SpellType::SHIELD, "Shield", 10, 250, ""},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

std::string SpellPath(game::SpellType type) {
  for (const SpellRow& row : kSpells) {
    if (row.type == type) return std::string("Spells/") + row.folder + "/" + row.folder;
  }
  return {};
}

void RegisterSpells(engine::Engine& engine) {
  for (const SpellRow& row : kSpells) {
    auto spell = std::make_shared<game::Spell>();
    spell->spellType = row.type;
    spell->spellIcon = "icon_" + Lower(game::ToString(row.type));
    spell->spellButton = game::templates::SpellButtonPath(row.type);
    spell->spellProjectile = ProjectileTemplatePath(row.type);
    spell->cooldown = row.cooldown;
    spell->purchaseAmount = row.purchaseAmount;
    spell->spellDescriptionLocalized = "spell." + Lower(game::ToString(row.type)) + ".description";
    spell->spellPropertiesLocalized = "spell." + Lower(game::ToString(row.type)) + ".properties";
    spell->spellAnimName = row.animTrigger;
    engine.resources().AddAsset<game::Spell>(SpellPath(row.type), spell);
  }
}

}  // namespace content
