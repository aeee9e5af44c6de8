// Loading the profile at menu start: every stored key absent, present or unreadable, what ends up
// in memory and in the store, and that an unreadable key costs nothing else.
#include "engine/core/console.h"
#include "engine/platform/avatar.h"
#include "game/core/spell.h"
#include "game/shell/general_utils.h"
#include "game/shell/profile_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tests/game/game_world.h"

using game::AutoHostClient;
using game::CharacterType;
using game::LevelType;
using game::SpellType;
using testing_support::GameWorld;
using Stored = std::variant<std::string, int>;

namespace {

// Used both to dump the store and to look for reports, so a key left out here would go unchecked
// in both. The ".unreadable" copies are not listed.
const std::vector<std::string> kProfileKeys = {
    "playerSpells", "playerLevels-1",   "playerChars", "player",      "playerName",
    "fpsEnabled-1", "vibrationEnabled", "Energy",      "EnergyReady", "playerColor-1"};

// Reads the listed keys back with their types, so that a number 5 and a text "5" compare as
// different. Absent keys are left out of the result.
std::map<std::string, Stored> Dump(engine::KeyValueStore& store) {
  std::map<std::string, Stored> out;
  for (const auto& k : kProfileKeys) {
    if (!store.HasKey(k)) continue;
    const std::string s = store.GetString(k, "\x01");
    // A read as text gives the fallback when the value is a number. One probe could be fooled by a
    // stored "\x01", so a second one uses another fallback: a number yields "\x01" and then
    // "\x02", while a real "\x01" yields itself both times and is kept as text.
    if (s == "\x01" && store.GetString(k, "\x02") == "\x02") {
      out[k] = store.GetInt(k);
    } else {
      out[k] = s;
    }
  }
  return out;
}

// One row of the load table. The rows are filled in by position, so a field added or moved here
// shifts the values in every row.
struct LoadCase {
  const char* name;
  // The variant's type decides whether the value is stored as text or as an integer, which the
  // wrong-type row depends on.
  std::map<std::string, Stored> before;
  // In memory after the load.
  std::vector<SpellType> spells;
  std::vector<LevelType> levels;
  std::vector<CharacterType> characters;
  int gold;
  // Comes from the "Energy" key, not from the stored player: that record says 3, yet its row
  // expects 100 while "Energy" is absent.
  int energy;
  std::string playerName;
  bool fps;
  bool vibration;
  // True when both player accessors return the same object, which the rows expect only when a
  // readable "player" is stored.
  bool oneRecord;
  // The store afterwards: `before` with these keys added.
  std::map<std::string, Stored> added;
  // Keys reported as unreadable.
  std::set<std::string> unreadable;
};

// Expected when no spells are stored or they cannot be read, and also for a stored empty list.
const std::vector<SpellType> kDefaults = {SpellType::FIREBALL, SpellType::FROSTBOLT};
// What the load writes for absent lists. Spells are stored as "[]" although two are in memory; the
// defaults are added on loading and not saved. "[1]" is LAVA and "[0]" is WIZARD.
const std::map<std::string, Stored> kFirstStartWrites = {
    {"playerSpells", "[]"}, {"playerLevels-1", "[1]"}, {"playerChars", "[0]"}};
// The name and energy here differ on purpose from what the rows expect, so a load that took them
// from this record instead of from their own keys would be noticed. Only the gold, 250, shows up.
const char* kStoredPlayer =
    R"({"id":7,"name":"Stored","color":null,"playerKill":0,"gold":250,"energy":3,)"
    R"("PlayerLevels":{"LAVA":{"LevelType":1,"CurrentWave":3}}})";

// In StoredLists, "[3,1]" keeps its order as FROSTNOVA, FIREBALL, and the missing default
// FROSTBOLT is appended. "[1,9]" is refused as a whole for its 9, so the levels fall back to LAVA
// instead of keeping the valid 1. A flag of 2 is off even for vibration, whose default is on,
// while a flag of the wrong type falls back to its default.
const LoadCase kLoadCases[] = {
    {"FirstStart",
     {},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     kFirstStartWrites,
     {}},
    {"StoredLists",
     {{"playerSpells", "[3,1]"}, {"playerLevels-1", "[1,2]"}, {"playerChars", "[0,2]"}},
     {SpellType::FROSTNOVA, SpellType::FIREBALL, SpellType::FROSTBOLT},
     {LevelType::LAVA, LevelType::ICE},
     {CharacterType::WIZARD, CharacterType::ROGUE},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     {},
     {}},
    {"EmptyTextsCountAsAbsent",
     {{"playerSpells", ""}, {"playerLevels-1", ""}, {"playerChars", ""}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     kFirstStartWrites,
     {}},
    {"EmptyStoredListsStayEmpty",
     {{"playerSpells", "[]"}, {"playerLevels-1", "[]"}, {"playerChars", "[]"}},
     kDefaults,
     {},
     {},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     {},
     {}},
    {"StoredPlayerBecomesBothRecords",
     {{"player", kStoredPlayer}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     250,
     100,
     "Player Name",
     false,
     true,
     true,
     kFirstStartWrites,
     {}},
    {"StoredSettings",
     {{"Energy", 3}, {"playerName", "Zoë"}, {"fpsEnabled-1", 1}, {"vibrationEnabled", 0}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     0,
     3,
     "Zoë",
     true,
     false,
     false,
     kFirstStartWrites,
     {}},
    {"FlagsOtherThanOneAreOff",
     {{"fpsEnabled-1", 2}, {"vibrationEnabled", 2}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     0,
     100,
     "Player Name",
     false,
     false,
     false,
     kFirstStartWrites,
     {}},
    {"UnreadableSpellsCostNothingElse",
     {{"playerSpells", "[1,"}, {"player", kStoredPlayer}, {"Energy", 40}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     250,
     40,
     "Player Name",
     false,
     true,
     true,
     {{"playerLevels-1", "[1]"}, {"playerChars", "[0]"}},
     {"playerSpells"}},
    {"UnreadableLevelsAndPlayer",
     {{"playerLevels-1", "[1,9]"}, {"player", "{\"gold\":"}, {"playerChars", "[1]"}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WARRIOR},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     {{"playerSpells", "[]"}},
     {"playerLevels-1", "player"}},
    {"WrongTypesAreUnreadableNotAbsent",
     {{"playerSpells", 5},
      {"playerChars", 0},
      {"Energy", "full"},
      {"playerName", 12},
      {"fpsEnabled-1", "1"},
      {"vibrationEnabled", "0"}},
     kDefaults,
     {LevelType::LAVA},
     {CharacterType::WIZARD},
     0,
     100,
     "Player Name",
     false,
     true,
     false,
     {{"playerLevels-1", "[1]"}},
     {"playerSpells", "playerChars", "Energy", "playerName", "fpsEnabled-1", "vibrationEnabled"}},
};

class ProfileLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProfileLoad, LoadsWhatIsStoredAndKeepsWhatCannotBeRead) {
  const LoadCase& c = GetParam();
  GameWorld game;
  for (const auto& [k, v] : c.before) {
    // Keeps the row's type: an integer under a text key has to reach the store as an integer to
    // count as unreadable.
    if (auto* s = std::get_if<std::string>(&v)) {
      game.store->SetString(k, *s);
    } else {
      game.store->SetInt(k, std::get<int>(v));
    }
  }
  // In place before the start, since the load reports unreadable keys while the menu comes up.
  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());

  EXPECT_EQ(AutoHostClient::PlayerSpells(), c.spells);
  EXPECT_EQ(AutoHostClient::PlayerLevels(), c.levels);
  EXPECT_EQ(AutoHostClient::PlayerCharacters(), c.characters);
  // Gold is read from one record and energy and name from the other; they are separate objects
  // unless a stored player was loaded.
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, c.gold);
  EXPECT_EQ(AutoHostClient::localGamePlayer().energy, c.energy);
  EXPECT_EQ(AutoHostClient::localGamePlayer().name, c.playerName);
  EXPECT_EQ(AutoHostClient::fpsEnabled(), c.fps);
  EXPECT_EQ(AutoHostClient::vibrationEnabled(), c.vibration);
  // Compares addresses, not contents: two equal but separate records would not count as one.
  EXPECT_EQ(&AutoHostClient::GamePlayer() == &AutoHostClient::localGamePlayer(), c.oneRecord);

  auto expected = c.before;
  // Assigns rather than inserts, so an added key can also replace one from before: the empty texts
  // become "[]", "[1]" and "[0]".
  for (const auto& [k, v] : c.added) expected[k] = v;
  // The whole map has to match, so an unexpected write fails as well, and an unreadable key must
  // still hold its old value.
  EXPECT_EQ(Dump(*game.store), expected);

  std::set<std::string> reported;
  for (const auto& line : console.Lines()) {
    // Other errors can appear here, such as the failed server link; the prefix below picks out the
    // load's reports.
    if (line.level != engine::LogLevel::Error) continue;
    for (const auto& k : kProfileKeys) {
      // The closing quote after the key is needed: without it, "player" would also match the
      // reports for "playerName" and "playerSpells".
      if (line.text.starts_with("Stored value \"" + k + "\" could not be read")) reported.insert(k);
    }
  }
  // Equality works both ways: a missing report fails, and so does one for a key that was merely
  // absent.
  EXPECT_EQ(reported, c.unreadable);
  for (const auto& k : c.unreadable) EXPECT_TRUE(game::ProfileStore::IsUnreadable(k)) << k;
}

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, ProfileLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileSave, GoldOnAFirstStartIsSavedFromTheStoredRecordOnly) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  // On a first start this record is separate from the local one, which is why the saved text has a
  // null name although the local player already shows "Player Name".
  AutoHostClient::GamePlayer().gold += 50;
  game::GeneralUtils::UpdateStoredValue("player", AutoHostClient::GamePlayer());
  EXPECT_EQ(game.store->GetString("player"),
            R"({"id":0,"name":null,"color":null,"playerKill":0,"gold":50,"energy":100,)"
            R"("PlayerLevels":{}})");

  // From the next start on, one record carries both.
  game.controller()->CheckAndUpdatePlayer();
  EXPECT_EQ(&AutoHostClient::GamePlayer(), &AutoHostClient::localGamePlayer());
  EXPECT_EQ(AutoHostClient::localGamePlayer().gold, 50);
  // The saved name was null; the load fills it in from the "playerName" key or its default.
  EXPECT_EQ(AutoHostClient::localGamePlayer().name, "Player Name");
}

TEST(ProfileSave, DefaultsNeverReplaceAnUnreadableValueButThePlayersChangeDoes) {
  GameWorld game;
  // Three kinds of unreadable value: cut-off JSON, a number as the name and a number as the spell
  // list.
  game.store->SetString("player", "{\"gold\":5000,");
  game.store->SetInt("playerName", 12);
  game.store->SetInt("playerSpells", 5);
  ASSERT_TRUE(game.StartGame());
  AutoHostClient& c = *game.controller();

  // Starting a level with the name the load showed is not the player's change of it.
  c.LoadPlayGroundScene("Lava");
  EXPECT_EQ(game.store->GetInt("playerName"), 12);
  ASSERT_TRUE(game.RunUntilScene("Lava"));
  // Loading again (the next menu) still writes no defaults over them.
  c.CheckAndUpdatePlayer();
  EXPECT_EQ(game.store->GetInt("playerSpells"), 5);
  EXPECT_EQ(game.store->GetString("player"), "{\"gold\":5000,");

  // Gold earned is the player's change of "player": it is saved, and the old text is kept.
  engine::ConsoleCapture console;
  AutoHostClient::GamePlayer().gold = 10;
  game::GeneralUtils::UpdateStoredValue("player", AutoHostClient::GamePlayer());
  // Parses the saved text back: the gold is 10, not added to the 5000 of the text that could not
  // be read.
  EXPECT_EQ(engine::FromJsonText<game::GamePlayer>(game.store->GetString("player"), "player").gold,
            10);
  EXPECT_EQ(game.store->GetString("player.unreadable"), "{\"gold\":5000,");
  EXPECT_TRUE(
      console.Contains("Stored value \"player\" is replaced; its unreadable value was kept as "
                       "\"player.unreadable\""));
  // Later saves replace it without touching the kept copy again.
  AutoHostClient::GamePlayer().gold = 11;
  game::GeneralUtils::UpdateStoredValue("player", AutoHostClient::GamePlayer());
  // A second backup would have overwritten the original with the already valid record holding 10
  // gold, and the player's old text would be lost.
  EXPECT_EQ(game.store->GetString("player.unreadable"), "{\"gold\":5000,");
}

TEST(ProfileSave, UpdateColorStoresTheHexFormAndSetsTheShirt) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  engine::Object& o = engine::Object::Create("avatar");
  auto& avatar = o.AddComponent<engine::Avatar>();

  struct Case {
    engine::Color color;
    // With force the colour is applied at once; without it the colour is only staged on the
    // avatar.
    bool force;
    const char* hex;
  };
  // Each channel is multiplied by 255 and rounded: 0.5 gives 127.5 and so 80, 0.25 gives 63.75 and
  // so 40. In the last row 2 is clamped to FF and -1 to 00, while 0.0019 gives 0.48 and rounds to
  // 00 and 0.0021 gives 0.54 and rounds to 01.
  const Case cases[] = {
      {{1, 0, 0, 1}, false, "FF0000FF"},
      {{0.5f, 0.25f, 1, 0.5f}, true, "8040FF80"},
      {{2, -1, 0.0019f, 0.0021f}, true, "FF000001"},  // clamped, then rounded
  };
  for (const auto& c : cases) {
    // The avatar is shared by all rows, so each row checks only the changes it adds itself.
    const int changes = avatar.changeCount();
    EXPECT_EQ(game::GeneralUtils::updateColor(c.color, &avatar, c.force), c.hex);
    // The return value has no leading #, the stored text does.
    EXPECT_EQ(game.store->GetString("playerColor-1"), std::string("#") + c.hex);
    // The record carries the colour as passed in, not clamped: the last row expects 2 and -1 here
    // although its hex form is limited to FF and 00.
    const engine::ColorRecord expected{{{c.color, {c.color.r, c.color.g, c.color.b, 0}},
                                        {engine::Color::White(), {0, 0, 0, 0}},
                                        {engine::Color::White(), {0, 0, 0, 0.435f}}}};
    // Stops the test before the pointer is followed on the next line.
    ASSERT_NE(avatar.StagedColor("Shirt"), nullptr);
    EXPECT_EQ(*avatar.StagedColor("Shirt"), expected);
    EXPECT_EQ(avatar.changeCount(), changes + (c.force ? 1 : 0)) << c.hex;
    // Only a forced update has an applied colour to compare; the first row ends with the staged
    // one.
    if (c.force) {
      EXPECT_EQ(*avatar.AppliedColor("Shirt"), expected);
    }
  }
}

}  // namespace
