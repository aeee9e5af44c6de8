/*
 * Turns JSON text into checked loadouts, or throws at the first fault it meets. LoadLoadouts reads
 * a file whole and hands the text to ParseLoadouts, whose Parser finds the list, builds the
 * entries in file order and sends character, spell and upgrade names through one shared enum
 * check. Refusals go through Fail, which puts the source and the entry in front of the reason. The
 * result is returned only after the last entry has passed, so a caller never gets part of a list.
 */
#include "app/sim/loadout.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace sim {
namespace {

using nlohmann::json;

constexpr std::size_t kSlots = 3;
// Upgrade values beyond this are no balance question, and far beyond it the damage they add no
// longer fits the game's integer health.
constexpr double kMaxUpgrade = 1000;

/// `text` in quotes with control characters, quotes and backslashes escaped, so a name from the
/// file cannot move the terminal's cursor or break the one-line message.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Read as unsigned: where char is signed, a byte of a UTF-8 name would be negative, count as
    // below 0x20 and be escaped.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      // Room for a backslash, an x, two hex digits and the ending NUL; an escape byte becomes
      // \x1b.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Lists the names from first to last for an error message by stepping through the integer values,
// so the enum must have no gaps between the two.
template <class E>
std::string Known(E first, E last) {
  std::string out;
  for (int v = static_cast<int>(first); v <= static_cast<int>(last); ++v) {
    if (!out.empty()) out += ", ";
    out += game::ToString(static_cast<E>(v));
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string source) : mSource(std::move(source)) {}

  // An empty `where` also drops its separator, so faults of the whole document read "source: what"
  // and faults of an entry "source: loadout 2: what".
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw LoadoutError(mSource + ": " + where + (where.empty() ? "" : ": ") + what);
  }

  // Maps a JSON string to an enum value. A name the game knows but whose value lies before `first`
  // is refused like an unknown one, and the message lists the names that are accepted.
  template <class E>
  E Enum(const json& v, const std::string& where, const char* kind, E first, E last) const {
    if (!v.is_string()) Fail(where, std::string(kind) + " must be a name in quotes");
    const std::string name = v.get<std::string>();
    const auto parsed = game::FromString<E>(name);
    if (!parsed || static_cast<int>(*parsed) < static_cast<int>(first)) {
      Fail(where, "unknown " + std::string(kind) + " " + Quoted(name) +
                      " (known: " + Known(first, last) + ")");
    }
    return *parsed;
  }

  Loadout One(const json& j, std::size_t index) const {
    // `index` counts from 0 and messages from 1. The name is read before the other fields so that
    // later messages can carry it.
    std::string where = "loadout " + std::to_string(index + 1);
    if (!j.is_object()) Fail(where, "must be an object");
    Loadout l;
    l.custom = true;
    l.name = "loadout-" + std::to_string(index + 1);
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string() || it->get<std::string>().empty()) Fail(where, "name must be a text");
      l.name = it->get<std::string>();
      where += " (" + Quoted(l.name) + ")";
    }
    // Refusing unknown keys catches a misspelt "upgrade", which would otherwise leave the loadout
    // silently without its upgrades.
    for (const auto& [key, value] : j.items()) {
      if (key != "name" && key != "character" && key != "spells" && key != "upgrades") {
        Fail(where, "unknown field " + Quoted(key));
      }
    }
    if (auto it = j.find("character"); it != j.end()) {
      l.character =
          Enum(*it, where, "character", game::CharacterType::WIZARD, game::CharacterType::ROGUE);
    }
    auto spells = j.find("spells");
    // Unlike the character and the upgrades, which may be left out, the spells are required. Their
    // order in the file is kept and becomes the slot order.
    if (spells == j.end() || !spells->is_array() || spells->empty() || spells->size() > kSlots) {
      Fail(where, "spells must list one to three active spells");
    }
    std::set<game::SpellType> seen;
    for (const json& s : *spells) {
      const auto type = Enum(s, where, "spell", game::SpellType::FIREBALL, game::SpellType::SHIELD);
      if (!seen.insert(type).second) {
        Fail(where, "spell \"" + std::string(game::ToString(type)) + "\" is in two slots");
      }
      l.spells.push_back(type);
    }
    if (auto it = j.find("upgrades"); it != j.end()) {
      if (!it->is_object()) Fail(where, "upgrades must map spells to {upgrade: value}");
      for (const auto& [spellName, kinds] : it->items()) {
        // Object keys arrive as plain strings; wrapping one in json lets it pass through the same
        // check as a quoted value.
        const auto spell = Enum(json(spellName), where, "spell", game::SpellType::FIREBALL,
                                game::SpellType::SHIELD);
        if (!kinds.is_object()) {
          Fail(where, "upgrades of " + Quoted(spellName) + " must be an object");
        }
        for (const auto& [kindName, value] : kinds.items()) {
          const auto kind = Enum(json(kindName), where, "upgrade", game::UpgradeType::DAMAGE,
                                 game::UpgradeType::TTL);
          const std::string what = "upgrade " + std::string(game::ToString(kind)) + " of " +
                                   std::string(game::ToString(spell));
          if (!value.is_number()) Fail(where, what + " must be a number");
          const double v = value.get<double>();
          // The limits themselves are allowed: 1000 and -1000 pass, 1000.5 does not. Checking the
          // double first means the narrowing to float below only sees values in range.
          if (!std::isfinite(v) || std::abs(v) > kMaxUpgrade) {
            Fail(where, fmt::format("{} is {}, outside -{} to {}", what, value.dump(), kMaxUpgrade,
                                    kMaxUpgrade));
          }
          l.upgrades[spell][kind] = static_cast<float>(v);
        }
      }
    }
    return l;
  }

  std::vector<Loadout> All(const std::string& text) const {
    // The parser reads a NUL as the end of its input and would accept whatever follows.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
      // The position is given counting from 1, so a NUL as the very first byte is reported at byte
      // 1.
      Fail("", "a NUL byte at byte " + std::to_string(nul + 1) + "; nothing may follow the JSON");
    }
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::parse_error& e) {
      Fail("", std::string("not valid JSON: ") + e.what());
    }
    // Points into `doc` rather than copying, so `doc` has to outlive the loop below. A bare list
    // is used as it is; an object must hold it under "loadouts".
    const json* list = &doc;
    if (doc.is_object()) {
      auto it = doc.find("loadouts");
      if (it == doc.end()) Fail("", "expected {\"loadouts\": [...]} or a list of loadouts");
      list = &*it;
    }
    if (!list->is_array() || list->empty()) Fail("", "no loadouts in the file");
    std::vector<Loadout> out;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list->size(); ++i) {
      out.push_back(One((*list)[i], i));
      // Compares final names, including the made-up ones: a first entry named "loadout-2" clashes
      // with an unnamed second entry. Results carry the loadout's name, so two alike could not be
      // told apart.
      if (!names.insert(out.back().name).second) {
        Fail("loadout " + std::to_string(i + 1),
             "name " + Quoted(out.back().name) + " is used twice");
      }
    }
    return out;
  }

 private:
  std::string mSource;
};

}  // namespace

// Covers the character and spells only; loadouts that differ just in name or upgrades give the
// same text.
std::string Loadout::Describe() const {
  if (!custom) return "default";
  std::string out(game::ToString(character));
  for (std::size_t i = 0; i < spells.size(); ++i) {
    out += i == 0 ? " " : "+";
    out += game::ToString(spells[i]);
  }
  return out;
}

std::vector<Loadout> ParseLoadouts(const std::string& text, const std::string& source) {
  return Parser(source).All(text);
}

std::vector<Loadout> LoadLoadouts(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are in the file, so the NUL position reported later is the
  // true one.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LoadoutError(path.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseLoadouts(text.str(), path.string());
}

}  // namespace sim
