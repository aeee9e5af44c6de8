// Event-parameter keys: what a raise on the event bus puts in its ParamDict and listeners read.
#pragma once

namespace game::event_keys {

/// SPELL_FIRED: the spell cast (game::Spell*).
inline constexpr char kSpell[] = "spell";
/// SPELL_FIRED: the aim (engine::Vec2; zero for none).
inline constexpr char kAttackVector[] = "attackVector";
/// UPGRADE_PICKED_UP: the bonus chosen (BonusType).
inline constexpr char kBonusType[] = "bonusType";

}  // namespace game::event_keys
