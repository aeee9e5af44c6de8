// Recorded sessions replay to the same end state: the inputs a front end feeds between frames
// (a finger on the movement stick, spell keys held and let go) and the ones a driver makes in its
// Update, while what game code does in answer to them is left for the replay to do again.
#include "app/sim/match.h"
#include "app/sim/session.h"
#include "app/sim/state_hash.h"
#include "engine/core/engine.h"
#include "engine/input/input_actions.h"
#include "engine/ui/joystick.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/autoplay/level_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using engine::InputKind;

constexpr int kFrames = 1500;

/// A scripted player at a window: the movement stick pushed round in circles by pointer and the
/// spell keys pressed now and then, all between frames.
sim::Recording PlayByHand(std::uint64_t seed) {
  sim::RefusingPort port;
  auto owned = sim::MakeSessionEngine(seed, port.url(), true);
  engine::Engine& e = *owned;
  e.scenes().LoadSceneNow("Loading");
  auto& tape = e.System<engine::InputTape>();
  game::LevelLauncher::Install(e, "Lava");
  engine::UiInput& ui = e.System<engine::UiSystem>().input();
  auto& actions = e.System<engine::InputActions>();
  engine::Vec2 centre{0, 0};
  bool down = false;
  for (int f = 0; f < kFrames; ++f) {
    if (centre == engine::Vec2{0, 0}) {
      for (engine::Joystick* j : e.FindObjectsOfType<engine::Joystick>()) {
        if (j->object().name() == "MoveJoystick")
          centre = engine::ScreenRectOf(j->object()).center();
      }
    } else if (f % 120 == 0) {
      down ? ui.PointerUp(centre) : ui.PointerDown(centre);
      down = !down;
    } else if (down) {
      const float a = static_cast<float>(f) * 0.05f;
      ui.PointerMove(centre + engine::Vec2{std::cos(a), std::sin(a)} * 60.0f);
    }
    if (f % 90 == 30) actions.SetKey(engine::KeyCode::Alpha1, true);
    if (f % 90 == 45) actions.SetKey(engine::KeyCode::Alpha1, false);
    // Escape opens the level's settings menu and, a second later, closes it again.
    if (f == 700 || f == 760) sim::PressEscape(e);
    if (f % 200 == 100) actions.SetKey(engine::KeyCode::Alpha2, true);
    if (f % 200 == 110) actions.SetKey(engine::KeyCode::Alpha2, false);
    e.Step(sim::kFrameSeconds);
  }
  sim::Recording r;
  r.seed = seed;
  r.level = "Lava";
  r.events = tape.events();
  r.frames = e.time().frameCount();
  r.hash = sim::StateHash(e);
  return r;
}

TEST(Replay, AHandPlayedSessionReplaysToItsHash) {
  const sim::Recording r = PlayByHand(3);
  // Only what the scripted hand did: pointer and key events, none of the stick calls the game
  // made in answer.
  int pointer = 0, keys = 0, escapes = 0;
  for (const engine::InputEvent& ev : r.events) {
    EXPECT_FALSE(ev.inFrame) << static_cast<int>(ev.kind) << " at frame " << ev.frame;
    EXPECT_NE(ev.kind, InputKind::StickDrag);
    pointer += ev.kind == InputKind::PointerMove ? 1 : 0;
    keys += ev.kind == InputKind::Key ? 1 : 0;
    escapes += ev.kind == InputKind::Escape ? 1 : 0;
  }
  EXPECT_EQ(escapes, 2);
  EXPECT_GT(pointer, 100);
  EXPECT_GT(keys, 20);

  const sim::ReplayResult replayed = sim::Replay(r);
  EXPECT_EQ(replayed.frames, r.frames);
  EXPECT_EQ(sim::FormatHash(replayed.hash), sim::FormatHash(r.hash));

  // The hash answers to the inputs: without the spell keys the end state is another.
  sim::Recording fewer = r;
  std::erase_if(fewer.events, [](const auto& ev) { return ev.kind == InputKind::Key; });
  EXPECT_NE(sim::Replay(fewer).hash, r.hash);
}

TEST(Replay, AnAutoplayedSessionSurvivesTheFileAndReplaysWithoutTheDriver) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("arcane-replay-" + std::to_string(getpid()) + ".txt");
  sim::SessionOptions options;
  options.seed = 17;
  options.level = "Lava";
  options.autoplay = true;
  options.frames = kFrames;
  ASSERT_EQ(sim::RecordMain(options, file), 0);
  const sim::Recording r = sim::ReadRecording(file);
  std::filesystem::remove(file);
  EXPECT_EQ(r.frames, kFrames);
  ASSERT_FALSE(r.events.empty());
  EXPECT_TRUE(r.events.front().inFrame);  // the driver acts in its Update
  const sim::ReplayResult replayed = sim::Replay(r);
  EXPECT_EQ(replayed.missed, 0);
  EXPECT_EQ(sim::FormatHash(replayed.hash), sim::FormatHash(r.hash));
}

TEST(Replay, RecordingFilesKeepEveryFieldAndRefuseDamage) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("arcane-recording-" + std::to_string(getpid()) + ".txt");
  sim::Recording r;
  r.seed = 18446744073709551615ull;
  r.level = "Ice";
  r.adsCloseThemselves = false;
  r.frames = 12;
  r.hash = 0x0123456789abcdefull;
  r.events = {{3, false, InputKind::TypeText, 0, 0, 0, "a b\\c\nd"},
              {4, true, InputKind::StickDrag, 0, 0.1f, -1.0f / 3, "Canvas/Spell 1"},
              {4, false, InputKind::ScreenSize, 1280, 720, 0, ""}};
  sim::WriteRecording(file, r);
  const sim::Recording back = sim::ReadRecording(file);
  EXPECT_EQ(back.seed, r.seed);
  EXPECT_EQ(back.level, "Ice");
  EXPECT_FALSE(back.adsCloseThemselves);
  EXPECT_EQ(back.frames, 12);
  EXPECT_EQ(back.hash, r.hash);
  ASSERT_EQ(back.events.size(), 3u);
  EXPECT_EQ(back.events[0].text, "a b\\c\nd");
  EXPECT_TRUE(back.events[1].inFrame);
  EXPECT_EQ(back.events[1].y, -1.0f / 3);  // bit for bit
  EXPECT_EQ(back.events[1].text, "Canvas/Spell 1");
  EXPECT_EQ(back.events[2].n, 1280);

  std::ofstream(file) << "arcane-arena recording 1\nseed 1\ne 1 0 99 0 0 0 \n";
  try {
    sim::ReadRecording(file);
    ADD_FAILURE() << "accepted";
  } catch (const sim::RecordingError& e) {
    EXPECT_EQ(std::string(e.what()), file.string() + ": line 3: unknown input kind");
  }
  std::ofstream(file) << "arcane-arena recording 1\nseed 1\n";
  EXPECT_THROW(sim::ReadRecording(file), sim::RecordingError);  // no frames or hash: cut short
  std::filesystem::remove(file);
}

// One-line edits of a good recording, each refused with its line (or the file) and a reason
// before anything is played; a field that reached the game would index past its arrays.
struct CraftedLine {
  const char* name;
  const char* seed;
  const char* event;
  const char* frames;
  const char* error;  // after "<file>: "
};

const CraftedLine kCrafted[] = {
    {"KeyPastTheKeys", "1", "e 5 0 7 100000 1 0", "10",
     "line 5: bad input line: unknown key 100000"},
    {"KeyNone", "1", "e 5 0 7 0 1 0", "10", "line 5: bad input line: unknown key 0"},
    {"GamepadAxisFarOut", "1", "e 5 0 9 1500000000 0.5 0", "10",
     "line 5: bad input line: unknown gamepad axis 1500000000"},
    {"GamepadButtonNegative", "1", "e 5 0 10 -7000000 1 0", "10",
     "line 5: bad input line: unknown gamepad button -7000000"},
    {"SpellSlotPastTheSlots", "1", "e 5 0 18 3 1 0", "10",
     "line 5: bad input line: unknown spell slot 3"},
    {"ScreenSizeZero", "1", "e 5 0 22 0 720 0", "10",
     "line 5: bad input line: a screen size outside 1 to 16384"},
    {"ScreenHeightHuge", "1", "e 5 0 22 1280 20000 0", "10",
     "line 5: bad input line: a screen size outside 1 to 16384"},
    {"MoveNotFinite", "1", "e 5 0 13 0 inf 0", "10",
     "line 5: bad input line: a number that is not finite"},
    {"MoveNaN", "1", "e 5 0 13 0 0 nan", "10",
     "line 5: bad input line: a number that is not finite"},
    {"JumpFlagNotAFlag", "1", "e 5 0 15 2 0 0", "10",
     "line 5: bad input line: a flag that is not 0 or 1"},
    {"InFrameNotAFlag", "1", "e 5 7 7 1 1 0", "10",
     "line 5: bad input line: in-frame flag is not 0 or 1"},
    {"NegativeFrame", "1", "e -5 0 7 1 1 0", "10", "line 5: bad input line: negative frame"},
    {"StickWithoutItsStick", "1", "e 5 0 19 0 0.5 0", "10",
     "line 5: bad input line: a stick input without its stick"},
    {"SeedNegative", "-1", "e 5 0 7 1 1 0", "10",
     "line 2: bad seed (a whole number from 0 to 18446744073709551615)"},
    {"SeedPast64Bits", "18446744073709551616", "e 5 0 7 1 1 0", "10",
     "line 2: bad seed (a whole number from 0 to 18446744073709551615)"},
    {"FramesForever", "1", "e 5 0 7 1 1 0", "2147483647",
     "frame count 2147483647 runs 2147483642 frames past the last input (at most 216000)"},
    {"FramesBeforeTheLastInput", "1", "e 5 0 7 1 1 0", "3",
     "frame count 3 ends before the last input (frame 5)"},
};

class CraftedRecording : public ::testing::TestWithParam<CraftedLine> {};

TEST_P(CraftedRecording, IsRefusedWithItsLine) {
  const CraftedLine& c = GetParam();
  const auto file = std::filesystem::temp_directory_path() /
                    ("arcane-crafted-" + std::to_string(getpid()) + "-" + c.name + ".txt");
  std::ofstream(file) << "arcane-arena recording 1\nseed " << c.seed << "\nlevel -\nads-close 1\n"
                      << c.event << "\nframes " << c.frames << "\nhash 0123456789abcdef\n";
  try {
    sim::ReadRecording(file);
    ADD_FAILURE() << "accepted";
  } catch (const sim::RecordingError& e) {
    EXPECT_EQ(std::string(e.what()), file.string() + ": " + c.error);
  }
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Lines, CraftedRecording, ::testing::ValuesIn(kCrafted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Replay, AnUnknownLevelIsNamedAndAStopEndsTheReplay) {
  sim::Recording r;
  r.level = "Atlantis";
  r.frames = 100;
  try {
    sim::Replay(r);
    ADD_FAILURE() << "played";
  } catch (const sim::RecordingError& e) {
    EXPECT_EQ(std::string(e.what()), "the recorded level \"Atlantis\" is not a level of this game");
  }
  r.level = "Lava";
  r.frames = sim::kMaxTailFrames;
  std::atomic<bool> stop{false};
  int heard = 0;
  const sim::ReplayResult cut = sim::Replay(r, &stop, [&](int frame) {
    heard = frame;
    if (frame == 30) stop = true;
  });
  EXPECT_TRUE(cut.stopped);
  EXPECT_EQ(cut.frames, 30);
  EXPECT_EQ(heard, 30);
}

}  // namespace
