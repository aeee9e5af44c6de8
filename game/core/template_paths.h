// Resource paths of the templates (and the one spell asset) that content registers and the game
// instantiates or loads by name.
#pragma once

#include "game/core/enums.h"

#include <string>

namespace game::templates {

inline constexpr char kBot[] = "Characters/Bot";
inline constexpr char kWizard[] = "Characters/Wizard";
inline constexpr char kWarrior[] = "Characters/Warrior";
inline constexpr char kRogue[] = "Characters/Rogue";
inline constexpr char kGoldPile[] = "Pickups/GoldPile";
/// The rising "+10" over a kill's gold pile.
inline constexpr char kGoldGain[] = "Pickups/GoldGain";
/// The area spells' reticle, and its range indicator.
inline constexpr char kSpellTarget[] = "UI/SpellTarget";
inline constexpr char kSpellTargetRange[] = "UI/SpellTarget/Range";
/// The tutorial's overlay.
inline constexpr char kTutorialOverlay[] = "UI/TutorialManager";
/// The spell definition the tutorial plays with.
inline constexpr char kFireballSpell[] = "Spells/Fireball/Fireball";

/// The level button template for `type`: "UI/SpellButton/" + the type's name.
inline std::string SpellButtonPath(SpellType type) {
  return "UI/SpellButton/" + std::string(ToString(type));
}

}  // namespace game::templates
