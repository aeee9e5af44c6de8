// A spell definition: an asset authored once per spell and shared by reference (menus, active
// slots, casters). Never copied; fields written at run time (the level's button) are shared too.
// Templates are named by resource path and looked up when used, so content may register them in
// any order. Main-thread only.
#pragma once

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "game/core/enums.h"

#include <string>

namespace game {

struct Spell {
  SpellType spellType = SpellType::NONE;
  /// Sprite name of the icon the menus show.
  std::string spellIcon;
  /// Resource path of the level's on-screen button (aiming joystick + CooldownHandler).
  std::string spellButton;
  /// Resource path of what a cast spawns (its root carries a Projectile); empty spawns nothing.
  std::string spellProjectile;
  /// Seconds of cooldown shown on the player's button after each cast.
  int cooldown = 0;
  /// Price in gold in the spell shop.
  int purchaseAmount = 0;
  /// Localized-string keys of the shop's description and properties texts.
  std::string spellDescriptionLocalized;
  std::string spellPropertiesLocalized;
  /// The player's button for this spell in the most recently started level (set by Fighter).
  engine::Ref<engine::Object> spellButtonInstance;
  /// Animator trigger of the cast animation; empty casts at once.
  std::string spellAnimName;
};

}  // namespace game
