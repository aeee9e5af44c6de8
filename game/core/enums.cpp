/*
 * Converts the game's enumerations to their value names and back, using one constant table of
 * names per enumeration. A value's integer is its index in the table, so Name is a bounds-checked
 * lookup and Parse a linear search that returns the index found. The public ToString overloads and
 * FromString specializations only pair a type with its table, which must list the names in
 * declaration order.
 */
#include "game/core/enums.h"

#include <array>

namespace game {
namespace {

// The array length is deduced from the entries, so a value added to the enum without a name here
// still compiles and converts to an empty name.
constexpr std::array kSpellNames{"NONE",       "FIREBALL", "FROSTBOLT", "FROSTNOVA", "LIGHTNING",
                                 "POISONBOLT", "METEOR",   "BLAST",     "BLINK",     "SHIELD"};
constexpr std::array kLevelNames{"NONE", "LAVA", "ICE", "RUINS", "OASIS"};
constexpr std::array kCharacterNames{"WIZARD", "WARRIOR", "ROGUE"};
constexpr std::array kBonusNames{"NONE", "DOUBLE_DAMAGE", "HEALTH_RESTORE"};
constexpr std::array kUpgradeNames{"DAMAGE", "DOUBLE_DAMAGE", "RANGE", "TTL"};
constexpr std::array kEventNames{"RESET_BOTS", "WAVE_COMPLETED", "UPGRADE_PICKED_UP",
                                 "PORTAL_ENTERED", "SPELL_FIRED"};

template <class E, size_t N>
std::string_view Name(const std::array<const char*, N>& names, E v) {
  // A negative value wraps to a huge index, so the single upper-bound test rejects both ends.
  // LevelType 2 gives "ICE"; 5 gives an empty view.
  auto i = static_cast<size_t>(v);
  return i < N ? names[i] : std::string_view{};
}

template <class E, size_t N>
std::optional<E> Parse(const std::array<const char*, N>& names, std::string_view s) {
  for (size_t i = 0; i < N; ++i) {
    // The comparison is exact and case-sensitive: "ROGUE" is found at index 2 and becomes
    // CharacterType::ROGUE, while "Rogue" ends as nullopt.
    if (s == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view ToString(SpellType v) { return Name(kSpellNames, v); }
std::string_view ToString(LevelType v) { return Name(kLevelNames, v); }
std::string_view ToString(CharacterType v) { return Name(kCharacterNames, v); }
std::string_view ToString(BonusType v) { return Name(kBonusNames, v); }
std::string_view ToString(UpgradeType v) { return Name(kUpgradeNames, v); }
std::string_view ToString(Events v) { return Name(kEventNames, v); }

// "NONE" is a successful parse to SpellType::NONE, distinct from the nullopt given for an unknown
// name.
template <>
std::optional<SpellType> FromString(std::string_view s) {
  return Parse<SpellType>(kSpellNames, s);
}
template <>
std::optional<LevelType> FromString(std::string_view s) {
  return Parse<LevelType>(kLevelNames, s);
}
template <>
std::optional<CharacterType> FromString(std::string_view s) {
  return Parse<CharacterType>(kCharacterNames, s);
}
template <>
std::optional<BonusType> FromString(std::string_view s) {
  return Parse<BonusType>(kBonusNames, s);
}
template <>
std::optional<UpgradeType> FromString(std::string_view s) {
  return Parse<UpgradeType>(kUpgradeNames, s);
}
template <>
std::optional<Events> FromString(std::string_view s) {
  return Parse<Events>(kEventNames, s);
}

}  // namespace game
