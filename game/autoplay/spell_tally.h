// What the player's spells did to bots in one run: damage dealt and kills per spell type, the
// immediate hit and every damage-over-time tick. Application state of the engine, so balance
// tools read it once a match is over. Main-thread only.
#pragma once

#include "game/core/enums.h"

#include <map>

namespace game {

struct SpellRecord {
  /// Hit points actually taken off (a hit on a nearly dead bot counts what it had left).
  long long damage = 0;
  int kills = 0;
};

struct SpellTally {
  std::map<SpellType, SpellRecord> bySpell;

  /// The current engine's tally.
  static SpellTally& Get();
  void Record(SpellType spell, int damage, bool kill);
};

}  // namespace game
