// Loadouts for simulated matches: the character, up to three active spells and the starting
// per-spell upgrades. Read from a JSON file (docs/loadouts.example.json shows the form); without
// one the game's own default stands (the menu's first character and its default spells).
#pragma once

#include "game/core/enums.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct Loadout {
  std::string name = "default";
  /// Empty for the game's own default loadout.
  bool custom = false;
  game::CharacterType character = game::CharacterType::WIZARD;
  std::vector<game::SpellType> spells;
  std::map<game::SpellType, std::map<game::UpgradeType, float>> upgrades;

  /// "WIZARD FIREBALL+METEOR+SHIELD", or "default".
  std::string Describe() const;
};

/// A loadout file that cannot be used; what() is one line naming the file and the fault.
class LoadoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Parses `text` (the contents of `source`, named in errors). Throws LoadoutError.
std::vector<Loadout> ParseLoadouts(const std::string& text, const std::string& source);
/// Reads and parses `path`. Throws LoadoutError.
std::vector<Loadout> LoadLoadouts(const std::filesystem::path& path);

}  // namespace sim
