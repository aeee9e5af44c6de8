// A spell definition: an asset authored once per spell and shared by reference (menus, active
// slots, casters). Never copied; fields written at run time (the level's button) are shared too.
#pragma once

#include "game/core/enums.h"

#include <string>

namespace game {

struct Spell {
  SpellType spellType = SpellType::NONE;
  /// Seconds of cooldown shown on the player's button after each cast.
  int cooldown = 0;
  /// Price in gold in the spell shop.
  int purchaseAmount = 0;
  /// Animator trigger of the cast animation; empty casts at once.
  std::string spellAnimName;
};

}  // namespace game
