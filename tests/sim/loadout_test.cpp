// Loadout files: the example in the repository is what a designer starts from, and every fault a
// hand-written file can have is refused with one line that names the file and the culprit.
#include "app/sim/loadout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using game::CharacterType;
using game::SpellType;
using game::UpgradeType;

TEST(Loadouts, TheExampleFileReads) {
  // Each parent_path drops one component: tests/sim/loadout_test.cpp gives tests/sim, then tests,
  // then the repository root. The path is fixed at compile time, so the source tree must still be
  // there when the test runs.
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const auto loadouts = sim::LoadLoadouts(root / "docs/loadouts.example.json");
  // ASSERT ends the test here on a wrong count, before the indexing below could read past the
  // vector.
  ASSERT_EQ(loadouts.size(), 3u);
  EXPECT_EQ(loadouts[1].name, "frost-warrior");
  EXPECT_EQ(loadouts[1].character, CharacterType::WARRIOR);
  EXPECT_EQ(loadouts[1].spells,
            (std::vector{SpellType::FROSTBOLT, SpellType::FROSTNOVA, SpellType::BLINK}));
  // at() throws when the spell or upgrade is absent, so a dropped entry fails the test.
  EXPECT_FLOAT_EQ(loadouts[1].upgrades.at(SpellType::FROSTBOLT).at(UpgradeType::DAMAGE), 5);
  EXPECT_EQ(loadouts[0].Describe(), "WIZARD FIREBALL+METEOR+SHIELD");
}

// The number is the entry's position counted from 1, so index 1 becomes loadout-2. Leaving out the
// character gives WIZARD.
TEST(Loadouts, ABareListWithoutNamesGetsNumberedNames) {
  const auto l = sim::ParseLoadouts(R"([{"spells": ["BLAST"]}, {"spells": ["METEOR"]}])", "f");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].name, "loadout-2");
  EXPECT_EQ(l[1].character, CharacterType::WIZARD);
}

struct Refusal {
  const char* name;
  // A std::string, because one row carries a NUL inside its text and needs an explicit length: 23
  // characters of JSON, the NUL, then 8 more make 32. The NUL sits at offset 23, which the message
  // counts from 1 as byte 24.
  std::string json;
  // Compared in full, so adding or reordering a spell changes every row that quotes the known
  // list.
  const char* message;
};

// Messages number loadouts from 1 and add the name in brackets when the entry has one.
const Refusal kRefusals[] = {
    {"UnknownSpell", R"([{"name": "a", "spells": ["FIREBALL", "FIREBOLT"]}])",
     "f.json: loadout 1 (\"a\"): unknown spell \"FIREBOLT\" (known: FIREBALL, FROSTBOLT, "
     "FROSTNOVA, LIGHTNING, POISONBOLT, METEOR, BLAST, BLINK, SHIELD)"},
    {"NoneIsNoSpell", R"([{"spells": ["NONE"]}])",
     "f.json: loadout 1: unknown spell \"NONE\" (known: FIREBALL, FROSTBOLT, FROSTNOVA, "
     "LIGHTNING, POISONBOLT, METEOR, BLAST, BLINK, SHIELD)"},
    {"UnknownCharacter", R"({"loadouts": [{"character": "PALADIN", "spells": ["BLAST"]}]})",
     "f.json: loadout 1: unknown character \"PALADIN\" (known: WIZARD, WARRIOR, ROGUE)"},
    {"UnknownSpellInUpgrades",
     R"([{"spells": ["BLAST"]}, {"spells": ["BLAST"], "upgrades": {"BLIZZARD": {"DAMAGE": 1}}}])",
     "f.json: loadout 2: unknown spell \"BLIZZARD\" (known: FIREBALL, FROSTBOLT, FROSTNOVA, "
     "LIGHTNING, POISONBOLT, METEOR, BLAST, BLINK, SHIELD)"},
    {"UnknownUpgrade", R"([{"spells": ["BLAST"], "upgrades": {"BLAST": {"SPEED": 1}}}])",
     "f.json: loadout 1: unknown upgrade \"SPEED\" (known: DAMAGE, DOUBLE_DAMAGE, RANGE, TTL)"},
    {"FourSpells", R"([{"spells": ["BLAST", "METEOR", "SHIELD", "BLINK"]}])",
     "f.json: loadout 1: spells must list one to three active spells"},
    {"NoSpells", R"([{"character": "ROGUE"}])",
     "f.json: loadout 1: spells must list one to three active spells"},
    {"OneSpellTwice", R"([{"spells": ["BLAST", "BLAST"]}])",
     "f.json: loadout 1: spell \"BLAST\" is in two slots"},
    {"MisspelledField", R"([{"spells": ["BLAST"], "upgrade": {}}])",
     "f.json: loadout 1: unknown field \"upgrade\""},
    {"SameNameTwice", R"([{"name": "x", "spells": ["BLAST"]}, {"name": "x", "spells": ["BLAST"]}])",
     "f.json: loadout 2: name \"x\" is used twice"},
    {"EmptyList", R"({"loadouts": []})", "f.json: no loadouts in the file"},
    {"UpgradeFarAbove", R"([{"spells": ["BLAST"], "upgrades": {"BLAST": {"DAMAGE": 1e300}}}])",
     "f.json: loadout 1: upgrade DAMAGE of BLAST is 1e+300, outside -1000 to 1000"},
    {"UpgradeFarBelow", R"([{"spells": ["BLAST"], "upgrades": {"BLAST": {"RANGE": -1e300}}}])",
     "f.json: loadout 1: upgrade RANGE of BLAST is -1e+300, outside -1000 to 1000"},
    {"ControlCharactersInTheNameAreEscaped",
     R"([{"name": "a\u001b[2J\nb", "spells": ["FIREBOLT"]}])",
     "f.json: loadout 1 (\"a\\x1b[2J\\nb\"): unknown spell \"FIREBOLT\" (known: FIREBALL, "
     "FROSTBOLT, FROSTNOVA, LIGHTNING, POISONBOLT, METEOR, BLAST, BLINK, SHIELD)"},
    {"BytesAfterANul", std::string("[{\"spells\": [\"BLAST\"]}]\0{garbage", 32),
     "f.json: a NUL byte at byte 24; nothing may follow the JSON"},
};

class LoadoutRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(LoadoutRefusal, NamesTheFault) {
  try {
    sim::ParseLoadouts(GetParam().json, "f.json");
    // FAIL records the failure and returns from the test; it throws nothing the catch below could
    // take for a refusal.
    FAIL() << "accepted";
  } catch (const sim::LoadoutError& e) {
    // The std::string makes this compare text; two char pointers would be compared by address.
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, LoadoutRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Loadouts, BrokenJsonAndAMissingFileAreOneLineEach) {
  try {
    sim::ParseLoadouts("[{", "f.json");
    FAIL() << "accepted";
  } catch (const sim::LoadoutError& e) {
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // JSON parser's own wording free.
    EXPECT_EQ(std::string(e.what()).rfind("f.json: not valid JSON: ", 0), 0u) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
  EXPECT_THROW(sim::LoadLoadouts("/nonexistent/loadouts.json"), sim::LoadoutError);
}

}  // namespace
