// The window's size file in the profile folder: what it reads back, what it refuses (a size no
// screen has, a damaged file), and that a save replaces it whole.
#include "engine/platform/window_placement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/engine/platform/temp_folder.h"

namespace {

// An expected value of nullopt means that the text must be refused as a whole, with no partly read
// size.
struct ParseCase {
  const char* name;
  const char* text;
  std::optional<engine::WindowPlacement> expected;
};

// The limits are tested at their edges: 320 by 240 passes, while a width of 319 and a height of
// 16385 fail. The overflow case holds a number too big for 32 bits, which must be refused and not
// wrap round to some valid size.
const ParseCase kParses[] = {
    {"Windowed", "1600 900 0\n", engine::WindowPlacement{1600, 900, false}},
    {"Fullscreen", "1280 720 1", engine::WindowPlacement{1280, 720, true}},
    {"SpacesAndCrlf", "  1920\t1080 0\r\n", engine::WindowPlacement{1920, 1080, false}},
    {"SmallestAllowed", "320 240 0", engine::WindowPlacement{320, 240, false}},
    {"TooNarrow", "319 600 0", std::nullopt},
    {"TooTall", "800 16385 0", std::nullopt},
    {"Negative", "-800 600 0", std::nullopt},
    {"FlagNotABit", "800 600 2", std::nullopt},
    {"MissingFlag", "800 600", std::nullopt},
    {"ExtraWord", "800 600 0 1", std::nullopt},
    {"NotNumbers", "wide tall no", std::nullopt},
    {"Fraction", "800.5 600 0", std::nullopt},
    {"Overflow", "99999999999 600 0", std::nullopt},
    {"Empty", "", std::nullopt},
};

class WindowPlacementParse : public ::testing::TestWithParam<ParseCase> {};

// Parsing works on text alone, so these cases need no file.
TEST_P(WindowPlacementParse, ReadsOnlyASizeAScreenCanHave) {
  EXPECT_EQ(engine::ParseWindowPlacement(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, WindowPlacementParse, ::testing::ValuesIn(kParses),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps share one file: first missing, then written, then overwritten, then too long.
TEST(WindowPlacement, SavesAndLoadsAndAMissingOrLongFileIsNothing) {
  testing_support::TempFolder folder;
  const auto file = folder.path() / std::string(engine::kWindowPlacementFile);
  EXPECT_EQ(engine::LoadWindowPlacement(file), std::nullopt);
  ASSERT_TRUE(engine::SaveWindowPlacement(file, {1024, 640, true}));
  EXPECT_EQ(engine::LoadWindowPlacement(file), (engine::WindowPlacement{1024, 640, true}));
  ASSERT_TRUE(engine::SaveWindowPlacement(file, {800, 600, false}));  // replaced, not appended
  EXPECT_EQ(engine::LoadWindowPlacement(file), (engine::WindowPlacement{800, 600, false}));
  // No temporary file may remain beside the real one after a successful save.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  // The text starts with a valid placement and goes on with 1000 spaces, 1009 bytes in all. White
  // space by itself is accepted by the parser, so it is the length that makes the load refuse it.
  std::ofstream(file) << "800 600 0" << std::string(1000, ' ');
  EXPECT_EQ(engine::LoadWindowPlacement(file), std::nullopt);
  // A folder that is gone refuses the save; the game goes on.
  EXPECT_FALSE(
      engine::SaveWindowPlacement(folder.path() / "gone" / "window.txt", {800, 600, false}));
}

}  // namespace
