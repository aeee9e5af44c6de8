/*
 * Adds up damage and kills per spell, dropping hits without a spell and those that neither hurt
 * nor kill.
 */
#include "game/autoplay/spell_tally.h"

#include "engine/core/engine.h"

namespace game {

SpellTally& SpellTally::Get() { return engine::Engine::current().App<SpellTally>(); }

void SpellTally::Record(SpellType spell, int damage, bool kill) {
  if (spell == SpellType::NONE || (damage <= 0 && !kill)) return;
  SpellRecord& r = bySpell[spell];
  r.damage += damage;
  if (kill) ++r.kills;
}

}  // namespace game
