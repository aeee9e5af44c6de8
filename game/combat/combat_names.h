// Child names and animator parameters with meaning in combat: the names the scene and template
// content must use for casting, hits, deaths and pickups to find each other (tags and layers are
// in game/core/tags.h and layer_names.h).
#pragma once

#include <string_view>

namespace game::combat_names {

// Child and object names.
inline constexpr std::string_view kForceField = "ForceField";
inline constexpr std::string_view kWeaponName = "Weapon";
inline constexpr std::string_view kDestroyingName = "DESTROYING";
/// The player's character is also recognised by an object name containing this.
inline constexpr std::string_view kPlayerNamePart = "Player";

// Animator parameters.
inline constexpr std::string_view kDieTrigger = "die";
inline constexpr std::string_view kBlastTrigger = "blast";
inline constexpr std::string_view kStaggerTrigger = "stagger";
inline constexpr std::string_view kResurrectTrigger = "resurrect";
inline constexpr std::string_view kAttackTrigger = "attack";
inline constexpr std::string_view kStopAttackTrigger = "stopAttack";
inline constexpr std::string_view kMotionSpeed = "MotionSpeed";
/// The animation event at a cast clip's release moment.
inline constexpr std::string_view kSpellFireEvent = "SpellFireAnimFinished";

}  // namespace game::combat_names
