// Names the menus share with their scenes: child names, resource names, and the lookup of
// the shop's localized texts.
#pragma once

#include <string>
#include <string_view>

namespace game {

/// Resource path of the high-score rows' font.
inline constexpr std::string_view kHighScoreFont = "DiabloHeavy";
/// The string table that holds the spells' shop texts.
inline constexpr std::string_view kSpellTextTable = "Spells";

/// The text of `key` in the spell table in the selected language; the key itself when no table
/// has it, so a missing text still shows something.
std::string LocalizedSpellText(const std::string& key);

}  // namespace game
