// Input actions from keys, gamepad and direct setters: values, change signals, the one-frame
// jump press, rebinding, releasing devices and the cursor lock.
#include "engine/input/input_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Every change signal is recorded from the moment the world is loaded, so a test can check both
// the value read now and how often listeners were told.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("Input");
    // The engine inside the world owns the input system; the fixture only borrows it, so the
    // pointer is good for as long as the world is.
    input = &world.engine.System<InputActions>();
    input->moveChanged.Connect([this](Vec2 v) { moves.push_back(v); });
    input->jumpChanged.Connect([this](bool b) { jumps.push_back(b); });
  }
  TestWorld world;
  InputActions* input = nullptr;
  std::vector<Vec2> moves;
  std::vector<bool> jumps;
};

TEST_F(InputTest, MoveTakesTheStrongestSource) {
  // Each component of a diagonal of length 1: the square root of 0.5, about 0.707.
  const float d = std::sqrt(0.5f);
  struct Step {
    const char* name;
    std::function<void(InputActions&)> act;
    Vec2 move;
  };
  // The steps act on one input object and build on each other, so their order matters. The stick's
  // 0.5 fits a linear rescale with a dead zone of 0.125: (0.5625 - 0.125) / (1 - 0.125) = 0.5.
  const Step steps[] = {
      {"W", [](InputActions& i) { i.SetKey(KeyCode::W, true); }, {0, 1}},
      {"W and D make a unit diagonal", [](InputActions& i) { i.SetKey(KeyCode::D, true); }, {d, d}},
      {"W up", [](InputActions& i) { i.SetKey(KeyCode::W, false); }, {1, 0}},
      {"an arrow against D cancels",
       [](InputActions& i) { i.SetKey(KeyCode::LeftArrow, true); },
       {0, 0}},
      {"D up leaves the arrow", [](InputActions& i) { i.SetKey(KeyCode::D, false); }, {-1, 0}},
      {"all up", [](InputActions& i) { i.SetKey(KeyCode::LeftArrow, false); }, {0, 0}},
      {"stick inside the dead zone",
       [](InputActions& i) { i.SetGamepadAxis(GamepadAxis::LeftX, 0.1f); },
       {0, 0}},
      {"stick rescaled past the dead zone",
       [](InputActions& i) { i.SetGamepadAxis(GamepadAxis::LeftX, 0.5625f); },
       {0.5f, 0}},
      {"a stronger direct value wins",
       [](InputActions& i) {
         // The stick is still held at 0.5 here, so length 0.8 wins over it. The direct value is
         // kept while S, with length 1, is down, and shows again once S is released.
         i.SetMove({0, -0.8f});
       },
       {0, -0.8f}},
      {"a full key press beats it", [](InputActions& i) { i.SetKey(KeyCode::S, true); }, {0, -1}},
      {"back to the direct value",
       [](InputActions& i) { i.SetKey(KeyCode::S, false); },
       {0, -0.8f}},
  };
  // Eleven steps give ten signals, because the stick inside the dead zone leaves the move at zero,
  // where it already was.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(*input);
    EXPECT_NEAR(input->move().x, s.move.x, 1e-5f);
    EXPECT_NEAR(input->move().y, s.move.y, 1e-5f);
  }
  // The signal fired once per change, never for a repeat of the same value.
  EXPECT_EQ(moves.size(), 10u);
}

TEST_F(InputTest, PressJumpIsSeenForOneFrameOfUpdates) {
  // Records what game code would read in each phase of a frame, since a press may look different
  // in Update and LateUpdate.
  struct Reader : Component {
    std::vector<std::string> seen;
    void Update() override { Note("U"); }
    void LateUpdate() override { Note("L"); }
    // A note such as "U1p" means Update, jump held, pressed this frame; "L0" means LateUpdate with
    // jump up.
    void Note(const char* phase) {
      auto& in = object().engine().System<InputActions>();
      seen.push_back(std::string(phase) + (in.jump() ? "1" : "0") +
                     (in.jumpPressedThisFrame() ? "p" : ""));
    }
  };
  auto& reader = Object::Create("reader").AddComponent<Reader>();
  // One frame lets the new component begin running; its notes are then dropped so that the lists
  // below start at a known frame.
  world.Frames(1);
  reader.seen.clear();
  input->PressJump();  // between frames: the next frame's
  // The press is up again by LateUpdate of the same frame, so listeners get exactly one true and
  // one false although two frames pass.
  world.Frames(2);
  EXPECT_EQ(reader.seen, (std::vector<std::string>{"U1p", "L0", "U0", "L0"}));
  EXPECT_EQ(jumps, (std::vector<bool>{true, false}));

  // A held key: pressed in its first frame only, held until released.
  reader.seen.clear();
  // Unlike PressJump, a key keeps its pressed mark through LateUpdate of the first frame, and jump
  // stays held in the second frame without the mark.
  input->SetKey(KeyCode::Space, true);
  world.Frames(2);
  input->SetKey(KeyCode::Space, false);
  world.Frames(1);
  EXPECT_EQ(reader.seen, (std::vector<std::string>{"U1p", "L1p", "U1", "L1", "U0", "L0"}));
}

TEST_F(InputTest, ButtonsBindingsAndReleasingDevices) {
  input->SetGamepadButton(GamepadButton::South, true);
  EXPECT_TRUE(input->jump());
  input->SetGamepadButton(GamepadButton::LeftStick, true);
  EXPECT_TRUE(input->sprint());

  // The binding changes while the buttons are down. ReleaseDevices must clear what they hold, and
  // only the new key may raise jump afterwards.
  input->bindings.jump = KeyCode::J;
  input->ReleaseDevices();
  EXPECT_FALSE(input->jump());
  EXPECT_FALSE(input->sprint());
  input->SetKey(KeyCode::Space, true);
  EXPECT_FALSE(input->jump()) << "no longer bound";
  input->SetKey(KeyCode::J, true);
  EXPECT_TRUE(input->jump());

  // Both kinds of source are active now: sprint set directly and jump held by J. Releasing devices
  // may only take the second away.
  input->SetSprint(true);
  input->ReleaseDevices();
  EXPECT_TRUE(input->sprint()) << "direct values are not a device";
  EXPECT_FALSE(input->jump());
}

TEST_F(InputTest, LookFromMouseLastsOneFrameAndStickScales) {
  input->bindings.mouseLookScale = 0.5f;
  // The mouse movement is multiplied by the look scale: {10, -4} times 0.5 gives {5, -2}.
  input->SetMouseDelta({10, -4});
  EXPECT_EQ(input->look(), (Vec2{5, -2}));
  world.Frames(1);
  EXPECT_EQ(input->look(), Vec2{0});
  // The mouse scale of 0.5 does not touch the stick, whose full deflection reads as 1.
  input->SetGamepadAxis(GamepadAxis::RightY, 1);
  EXPECT_EQ(input->look(), (Vec2{0, 1}));
  // NaN compares false with everything, so a plain range check can let it through. It must not
  // reach the camera as a look value.
  input->SetGamepadAxis(GamepadAxis::RightY, std::nanf(""));
  EXPECT_EQ(input->look(), Vec2{0}) << "a broken axis reads as rest";
}

// Values cast from numbers outside the enumerations (a damaged recording, a bad binding) are
// ignored; none reaches the arrays behind the keys, axes and buttons.
TEST_F(InputTest, OutOfRangeDevicesAreIgnored) {
  // Count is the first value past the valid ones. The negative and very large numbers catch a
  // check that guards one end only.
  const int past = static_cast<int>(KeyCode::Count);
  for (int n : {past, past + 7, 100000, -1, -7000000}) {
    input->SetKey(static_cast<KeyCode>(n), true);
    EXPECT_FALSE(input->IsKeyDown(static_cast<KeyCode>(n))) << n;
    input->SetGamepadButton(static_cast<GamepadButton>(n), true);
  }
  for (int n : {static_cast<int>(GamepadAxis::Count), 1500000000, -3}) {
    input->SetGamepadAxis(static_cast<GamepadAxis>(n), 1);
  }
  // Here the binding is the damaged part, so the bad index is met when the axis is read, not when
  // it is set.
  input->bindings.lookX = static_cast<GamepadAxis>(1500000000);
  EXPECT_EQ(input->lookStick(), Vec2(0));
  EXPECT_EQ(input->move(), Vec2(0));
  EXPECT_FALSE(input->jump());
  EXPECT_FALSE(input->sprint());
  for (int slot = 0; slot < InputActions::kSpellSlots; ++slot) EXPECT_FALSE(input->spellHeld(slot));
  EXPECT_TRUE(moves.empty());
}

TEST_F(InputTest, CursorLockSignalsChangesOnly) {
  std::vector<bool> locks;
  input->cursorLockChanged.Connect([&](bool b) { locks.push_back(b); });
  // The second lock repeats the current value and must stay silent, leaving one true and one false
  // for three calls.
  input->SetCursorLocked(true);
  input->SetCursorLocked(true);
  input->SetCursorLocked(false);
  EXPECT_EQ(locks, (std::vector<bool>{true, false}));
  EXPECT_FALSE(input->cursorLocked());
}

}  // namespace
