// The game's shared enumerations. Stored and serialized as their integer values; telemetry and
// enumeration-keyed JSON dictionaries use the value names, which ToString/FromString give.
#pragma once

#include "engine/platform/json.h"

#include <optional>
#include <string_view>

namespace game {

// Values count up from 0 to SHIELD = 9 and double as indexes into the name table in enums.cpp.
// Inserting or reordering an enumerator shifts the integers already stored, so a new one belongs
// at the end, with its name added at the end of the table.
enum class SpellType {
  NONE = 0,
  FIREBALL,
  FROSTBOLT,
  FROSTNOVA,
  LIGHTNING,
  POISONBOLT,
  METEOR,
  BLAST,
  BLINK,
  SHIELD
};
enum class LevelType { NONE = 0, LAVA, ICE, RUINS, OASIS };
// There is no NONE here: a zero-initialized value means WIZARD, just as a zero UpgradeType means
// DAMAGE.
enum class CharacterType { WIZARD = 0, WARRIOR, ROGUE };
enum class BonusType { NONE = 0, DOUBLE_DAMAGE, HEALTH_RESTORE };
enum class UpgradeType { DAMAGE = 0, DOUBLE_DAMAGE, RANGE, TTL };
// Also the key type of the event bus's listener table.
enum class Events {
  RESET_BOTS = 0,
  WAVE_COMPLETED,
  UPGRADE_PICKED_UP,
  PORTAL_ENTERED,
  SPELL_FIRED
};

// The view refers to a string literal, so it stays valid for the whole run and nobody frees it. A
// value outside the enumeration gives an empty view.
std::string_view ToString(SpellType v);
std::string_view ToString(LevelType v);
std::string_view ToString(CharacterType v);
std::string_view ToString(BonusType v);
std::string_view ToString(UpgradeType v);
std::string_view ToString(Events v);

/// Parses a value name ("FIREBALL"); nullopt for anything else.
template <class E>
std::optional<E> FromString(std::string_view name);
// The primary template has no definition, so these declarations must be visible before use, and
// calling it for a type without a specialization fails at link time.
template <>
std::optional<SpellType> FromString(std::string_view name);
template <>
std::optional<LevelType> FromString(std::string_view name);
template <>
std::optional<CharacterType> FromString(std::string_view name);
template <>
std::optional<BonusType> FromString(std::string_view name);
template <>
std::optional<UpgradeType> FromString(std::string_view name);
template <>
std::optional<Events> FromString(std::string_view name);

}  // namespace game

// JSON writes these as integers and reads enumeration-keyed dictionaries by value name.
template <>
struct engine::EnumNames<game::SpellType>
    : engine::EnumNamesOf<game::SpellType, game::ToString, game::FromString<game::SpellType>> {};
// ToString is overloaded; the enumeration given as first argument is what lets the compiler pick
// the matching overload.
template <>
struct engine::EnumNames<game::LevelType>
    : engine::EnumNamesOf<game::LevelType, game::ToString, game::FromString<game::LevelType>> {};
template <>
struct engine::EnumNames<game::CharacterType>
    : engine::EnumNamesOf<game::CharacterType, game::ToString,
                          game::FromString<game::CharacterType>> {};
template <>
struct engine::EnumNames<game::BonusType>
    : engine::EnumNamesOf<game::BonusType, game::ToString, game::FromString<game::BonusType>> {};
template <>
struct engine::EnumNames<game::UpgradeType>
    : engine::EnumNamesOf<game::UpgradeType, game::ToString, game::FromString<game::UpgradeType>> {
};
template <>
struct engine::EnumNames<game::Events>
    : engine::EnumNamesOf<game::Events, game::ToString, game::FromString<game::Events>> {};
