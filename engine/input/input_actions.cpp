/*
 * Merges keyboard, mouse, gamepad and directly set values into one set of actions. An input setter
 * describes its call for the input tape before checking the arguments, stores the raw state and,
 * where an action depends on it, calls Refresh, which recomputes the actions and signals changes
 * in move, look, jump and sprint. Animate then ends the input that lasts one frame: mouse motion
 * and the PressJump pulse.
 */
#include "engine/input/input_actions.h"

#include "engine/input/input_tape.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

template <class E>
std::size_t Index(E e) {
  return static_cast<std::size_t>(e);
}

Vec2 DeadZone(const Vec2& v, float zone) {
  const float len = glm::length(v);
  if (len <= zone || len <= 0) return Vec2{0};
  // Rescales so that output starts from 0 at the zone's edge: with zone 0.2, length 0.6 becomes
  // 0.5, and lengths of 1 or more become 1.
  const float scaled = std::min(1.0f, (len - zone) / std::max(1e-6f, 1 - zone));
  return v / len * scaled;
}

/// The strongest of the sources; earlier ones win ties.
Vec2 Strongest(std::initializer_list<Vec2> sources) {
  Vec2 best{0};
  float bestLen = 0;
  for (const Vec2& v : sources) {
    const float len = glm::length(v);
    if (len > bestLen) {
      best = v;
      bestLen = len;
    }
  }
  return best;
}

}  // namespace

int InputActions::FrameOfPress() const {
  // Between frames (or after this frame's animate phase) a press belongs to the next frame.
  const int frame = mEngine.time().frameCount();
  // Once frame 7 has run Animate, a press is dated 8, so jumpPressedThisFrame reports it in the
  // coming frame.
  return mLastAnimatedFrame >= frame ? frame + 1 : frame;
}

bool InputActions::jumpPressedThisFrame() const {
  return mJump && mJumpFrame == mEngine.time().frameCount();
}

bool InputActions::spellHeld(int slot) const {
  return slot >= 0 && slot < kSpellSlots && mSpellHeld[static_cast<std::size_t>(slot)];
}

int InputActions::spellPresses(int slot) const {
  return slot >= 0 && slot < kSpellSlots ? mSpellPresses[static_cast<std::size_t>(slot)] : 0;
}

void InputActions::SetSpell(int slot, bool held) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::Spell, slot, held ? 1.0f : 0.0f, 0, {}};
  });
  if (slot < 0 || slot >= kSpellSlots) return;
  mDirectSpell[static_cast<std::size_t>(slot)] = held;
  Refresh();
}

Vec2 InputActions::lookStick() const {
  auto axis = [&](GamepadAxis a) { return IsValid(a) ? mAxes[Index(a)] : 0.0f; };
  return DeadZone({axis(bindings.lookX), axis(bindings.lookY)}, bindings.stickDeadZone);
}

void InputActions::SetPointer(const Vec2& fromCentre, bool inside) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::Pointer, inside ? 1 : 0, fromCentre.x, fromCentre.y, {}};
  });
  // A non-finite position counts as the centre. No Refresh follows, as no action is derived from
  // the pointer.
  mPointer = std::isfinite(fromCentre.x) && std::isfinite(fromCentre.y) ? fromCentre : Vec2{0};
  mPointerInside = inside;
}

void InputActions::SetKey(KeyCode key, bool down) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::Key, static_cast<int>(key), down ? 1.0f : 0.0f, 0, {}};
  });
  if (!IsValid(key)) return;
  mKeys[Index(key)] = down;
  // Releases do not count, so letting go of a key after picking up the pad does not switch the
  // device back.
  if (down) mDevice = InputDevice::KeysAndMouse;
  Refresh();
}

bool InputActions::IsKeyDown(KeyCode key) const { return IsValid(key) && mKeys[Index(key)]; }

void InputActions::SetMouseDelta(const Vec2& pixels) {
  // The window sets it every frame; only a change is input.
  InputTape::Entry tape(
      mEngine,
      [&] { return InputEvent{0, false, InputKind::MouseDelta, 0, pixels.x, pixels.y, {}}; },
      pixels != mMouse);
  if (pixels != Vec2{0}) mDevice = InputDevice::KeysAndMouse;
  mMouse = pixels;
  Refresh();
}

void InputActions::SetGamepadAxis(GamepadAxis axis, float value) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{0, false, InputKind::GamepadAxis, static_cast<int>(axis), value, 0, {}};
  });
  if (!IsValid(axis)) return;
  mAxes[Index(axis)] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  // A resting stick drifts a little: only a real push says the pad is in use.
  if (std::abs(mAxes[Index(axis)]) > bindings.stickDeadZone) mDevice = InputDevice::Gamepad;
  Refresh();
}

void InputActions::SetGamepadButton(GamepadButton button, bool down) {
  InputTape::Entry tape(mEngine, [&] {
    return InputEvent{
        0, false, InputKind::GamepadButton, static_cast<int>(button), down ? 1.0f : 0.0f, 0, {}};
  });
  if (!IsValid(button)) return;
  mButtons[Index(button)] = down;
  if (down) mDevice = InputDevice::Gamepad;
  Refresh();
}

void InputActions::ReleaseDevices() {
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::ReleaseDevices, 0, 0, 0, {}}; });
  // Directly set values and a running PressJump pulse survive; actions held by devices alone end
  // in the Refresh below.
  mKeys.fill(false);
  mAxes.fill(0);
  mButtons.fill(false);
  mMouse = Vec2{0};
  mPointerInside = false;
  Refresh();
}

void InputActions::SetMove(const Vec2& move) {
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::Move, 0, move.x, move.y, {}}; });
  // Stays in force until set again; Animate does not clear it.
  mDirectMove = move;
  Refresh();
}

void InputActions::SetLook(const Vec2& look) {
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::Look, 0, look.x, look.y, {}}; });
  mDirectLook = look;
  Refresh();
}

void InputActions::SetJump(bool held) {
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::Jump, held ? 1 : 0, 0, 0, {}}; });
  mDirectJump = held;
  Refresh();
}

void InputActions::SetSprint(bool held) {
  InputTape::Entry tape(
      mEngine, [&] { return InputEvent{0, false, InputKind::Sprint, held ? 1 : 0, 0, 0, {}}; });
  mDirectSprint = held;
  Refresh();
}

void InputActions::PressJump() {
  InputTape::Entry tape(mEngine,
                        [&] { return InputEvent{0, false, InputKind::PressJump, 0, 0, 0, {}}; });
  // Called in frame 7, this holds jump until Animate of frame 8, which releases it. If jump is
  // already held, no new press is signalled.
  mPulseUntilFrame = mEngine.time().frameCount() + 1;
  Refresh();
}

void InputActions::SetCursorLocked(bool locked) {
  if (locked == mCursorLocked) return;
  mCursorLocked = locked;
  cursorLockChanged.Emit(locked);
}

void InputActions::Refresh() {
  const InputBindings& b = bindings;
  auto key = [&](KeyCode k) { return IsKeyDown(k); };
  // Opposite keys cancel to 0, and a key pressed together with its alternative counts once, since
  // the two are joined before subtracting.
  Vec2 keys{static_cast<float>((key(b.right) || key(b.rightAlt)) - (key(b.left) || key(b.leftAlt))),
            static_cast<float>((key(b.up) || key(b.upAlt)) - (key(b.down) || key(b.downAlt)))};
  // Keeps diagonals at length 1 rather than 1.41; the test avoids dividing zero by zero.
  if (glm::length(keys) > 0) keys = glm::normalize(keys);
  auto axis = [&](GamepadAxis a) { return IsValid(a) ? mAxes[Index(a)] : 0.0f; };
  const Vec2 stick = DeadZone({axis(b.moveX), axis(b.moveY)}, b.stickDeadZone);
  const Vec2 lookStick = DeadZone({axis(b.lookX), axis(b.lookY)}, b.stickDeadZone);
  auto button = [&](GamepadButton x) { return IsValid(x) && mButtons[Index(x)]; };

  // Sources compete instead of adding up, so keys plus stick give no more than the stronger one.
  // On equal lengths direct values win, then keys.
  const Vec2 move = Strongest({mDirectMove, keys, stick});
  const Vec2 look =
      Strongest({mDirectLook, mMouse * b.mouseLookScale, lookStick * b.stickLookScale});
  const bool jump = key(b.jump) || button(b.jumpButton) || mDirectJump || mPulseUntilFrame >= 0;
  const bool sprint = key(b.sprint) || button(b.sprintButton) || mDirectSprint;

  // A value is stored before its signal goes out, so a listener reading it back gets the new one;
  // actions handled further down still hold their previous values at that point.
  if (move != mMove) {
    mMove = move;
    moveChanged.Emit(move);
  }
  if (look != mLook) {
    mLook = look;
    lookChanged.Emit(look);
  }
  if (jump != mJump) {
    mJump = jump;
    if (jump) mJumpFrame = FrameOfPress();
    jumpChanged.Emit(jump);
  }
  for (std::size_t i = 0; i < mSpellHeld.size(); ++i) {
    const bool held = key(b.spellKeys[i]) || button(b.spellButtons[i]) || mDirectSpell[i];
    // Counts the change from up to down, so a second source pressed while the slot is held adds
    // nothing. Refresh emits no signal for spells.
    if (held && !mSpellHeld[i]) ++mSpellPresses[i];
    mSpellHeld[i] = held;
  }
  if (sprint != mSprint) {
    mSprint = sprint;
    sprintChanged.Emit(sprint);
  }
}

void InputActions::Animate(float /*dt*/) {
  const int frame = mEngine.time().frameCount();
  // Set before Refresh runs, so a press made from here on is dated to the next frame.
  mLastAnimatedFrame = frame;
  bool changed = false;
  if (mPulseUntilFrame >= 0 && frame >= mPulseUntilFrame) {
    mPulseUntilFrame = -1;
    changed = true;
  }
  // Mouse motion is one frame's worth; the front end reports the next frame's before it runs.
  if (mMouse != Vec2{0}) {
    // Cleared directly rather than through SetMouseDelta, so no tape entry is made.
    mMouse = Vec2{0};
    changed = true;
  }
  if (changed) Refresh();
}

}  // namespace engine
