// Localized strings (locale fallback, the language-change signal) and the name generator's
// formats and seeding.
#include "engine/platform/localization.h"

#include "engine/platform/name_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

namespace {

// Walks the lookup chain of selected locale, then "en", then the key itself. With "de" selected,
// "Hello" is found there, "Bye" comes from "en", and "Nothing" is in neither locale, so its key is
// returned.
TEST(Localization, SelectedLocaleFallsBackToDefaultThenToTheKey) {
  testing_support::TestWorld world;
  auto& l = engine::Localization::Get();
  l.AddEntries("en", "Level", {{"Hello", "Hello"}, {"Bye", "Bye"}});
  l.AddEntries("de", "Level", {{"Hello", "Hallo"}});
  std::vector<std::string> changes;
  l.languageChanged.Connect([&](const std::string& code) { changes.push_back(code); });

  // `otherTable` asks for "Hello" in a table without entries, so the key comes back rather than
  // the German "Hallo" stored under "Level".
  const engine::LocalizedString hello{"Level", "Hello"}, bye{"Level", "Bye"},
      missing{"Level", "Nothing"}, otherTable{"Menu", "Hello"}, empty{};
  EXPECT_EQ(hello.GetLocalizedString(), "Hello");
  l.SetSelectedLocale("de");
  l.SetSelectedLocale("de");  // no change, no signal
  EXPECT_EQ(hello.GetLocalizedString(), "Hallo");
  EXPECT_EQ(bye.GetLocalizedString(), "Bye");
  EXPECT_EQ(missing.GetLocalizedString(), "Nothing");
  EXPECT_EQ(otherTable.GetLocalizedString(), "Hello");
  EXPECT_EQ(empty.GetLocalizedString(), "");
  // The repeated "de" must not add an entry, so three calls leave two codes, in call order.
  l.SetSelectedLocale("en");
  EXPECT_EQ(changes, (std::vector<std::string>{"de", "en"}));
}

TEST(NameGenerator, FormatsTypesAndSeeds) {
  // A first name is a start, an optional middle and an end, capitalized: "gor" + "nak" gives
  // "Gornak", "ug" + "ga" + "nak" gives "Ugganak". Two starts, with or without the one middle,
  // make the four male names accepted below.
  const engine::NameGeneratorDefinition orc{.race = "Orc",
                                            .firstStarts = {"gor", "ug"},
                                            .firstMiddles = {"ga"},
                                            .maleEnds = {"nak"},
                                            .femaleEnds = {"sha"},
                                            .lastStarts = {"skull"},
                                            .lastEnds = {"fang"}};
  engine::Random random(7);
  for (int i = 0; i < 50; ++i) {
    const std::string male =
        orc.GetRandomName(random, engine::NameFormat::FirstName, engine::NameType::Male);
    EXPECT_TRUE(male == "Gornak" || male == "Ugnak" || male == "Gorganak" || male == "Ugganak")
        << male;
    const std::string full =
        orc.GetRandomName(random, engine::NameFormat::FirstAndLast, engine::NameType::Female);
    // The start and middle vary, but there is one female end and one possible last name, so the
    // tail is fixed.
    EXPECT_TRUE(full.ends_with("sha Skullfang")) << full;
  }
  // The same seed draws the same names.
  engine::Random a(42), b(42);
  // Both generators advance by one name per round, so they stay in step.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(orc.GetRandomName(a), orc.GetRandomName(b));
  EXPECT_EQ(engine::NameGeneratorDefinition{}.GetRandomName(a), "");
}

}  // namespace
