// Input actions: move (2D), look (2D), jump and sprint (buttons), one button per spell slot, the
// pointer's place on the screen, and the cursor lock. The front end feeds device state (keys,
// mouse motion and position, gamepad axes and buttons) between frames; tests set actions directly.
// Each action takes the strongest of its sources, and its signal fires, synchronously, whenever its
// value changes. Bindings are plain data the front end may change. An engine system:
// engine.System<InputActions>(). Main-thread only.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/signal.h"

#include <array>

namespace engine {

enum class KeyCode {
  None,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Count
};

/// Stick axes run from -1 to 1 with +y up (the front end flips devices that report +y down);
/// triggers from 0 to 1.
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

enum class GamepadButton {
  South,
  East,
  West,
  North,
  LeftShoulder,
  RightShoulder,
  LeftStick,
  RightStick,
  Start,
  Back,
  Count
};

/// Whether a value names a real key, axis or button (not None, Count or anything cast from
/// outside the enumeration, such as a number read from a file).
constexpr bool IsValid(KeyCode k) {
  return static_cast<int>(k) > static_cast<int>(KeyCode::None) &&
         static_cast<int>(k) < static_cast<int>(KeyCode::Count);
}
constexpr bool IsValid(GamepadAxis a) {
  return static_cast<int>(a) >= 0 && static_cast<int>(a) < static_cast<int>(GamepadAxis::Count);
}
constexpr bool IsValid(GamepadButton b) {
  return static_cast<int>(b) >= 0 && static_cast<int>(b) < static_cast<int>(GamepadButton::Count);
}

/// The kind of device the player uses: the tutorial names its controls.
enum class InputDevice { KeysAndMouse, Touch, Gamepad };

struct InputBindings {
  /// Move: these keys make a unit vector (x right, y forward); either set works.
  KeyCode up = KeyCode::W, down = KeyCode::S, left = KeyCode::A, right = KeyCode::D;
  KeyCode upAlt = KeyCode::UpArrow, downAlt = KeyCode::DownArrow, leftAlt = KeyCode::LeftArrow,
          rightAlt = KeyCode::RightArrow;
  KeyCode jump = KeyCode::Space;
  KeyCode sprint = KeyCode::LeftShift;
  GamepadAxis moveX = GamepadAxis::LeftX, moveY = GamepadAxis::LeftY;
  GamepadAxis lookX = GamepadAxis::RightX, lookY = GamepadAxis::RightY;
  GamepadButton jumpButton = GamepadButton::South;
  GamepadButton sprintButton = GamepadButton::LeftStick;
  /// Spell slots: a key and a gamepad button each (held to aim, released to cast).
  std::array<KeyCode, 3> spellKeys{KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3};
  std::array<GamepadButton, 3> spellButtons{GamepadButton::West, GamepadButton::North,
                                            GamepadButton::East};
  /// Stick deflections below this read zero; the rest is rescaled to run from 0 to 1.
  float stickDeadZone = 0.125f;
  /// Look per pixel of mouse motion, and per unit of stick deflection.
  float mouseLookScale = 1;
  float stickLookScale = 1;
};

class InputActions : public EngineSystem {
 public:
  explicit InputActions(Engine& engine) : mEngine(engine) {}

  InputBindings bindings;

  // Devices (the front end).
  void SetKey(KeyCode key, bool down);
  bool IsKeyDown(KeyCode key) const;
  /// Mouse motion of the coming frame, in pixels (+y up); replaces the last frame's.
  void SetMouseDelta(const Vec2& pixels);
  void SetGamepadAxis(GamepadAxis axis, float value);
  void SetGamepadButton(GamepadButton button, bool down);
  /// Every key, button, axis and mouse motion back to rest (focus lost, device unplugged).
  void ReleaseDevices();
  /// The device last used: a key or a mouse motion, a stick or a button, or a pointer press
  /// that the front end reports with its kind (mouse or touch). Keys and mouse until then.
  InputDevice device() const { return mDevice; }
  void NoteDevice(InputDevice device) { mDevice = device; }

  // Direct values (tests and the autoplay driver); they count as one more device.
  void SetMove(const Vec2& move);
  void SetLook(const Vec2& look);
  void SetJump(bool held);
  void SetSprint(bool held);
  /// Jump held until the end of the animate phase of the next frame, then released: one press
  /// that every component's Update sees at least once.
  void PressJump();

  // Actions.
  Vec2 move() const { return mMove; }
  Vec2 look() const { return mLook; }
  bool jump() const { return mJump; }
  bool sprint() const { return mSprint; }
  /// True during the frame the jump went down (from the first update that could see it).
  bool jumpPressedThisFrame() const;

  static constexpr int kSpellSlots = 3;
  /// Whether slot `slot`'s key or button is held (false outside 0..kSpellSlots-1).
  bool spellHeld(int slot) const;
  /// Presses of the slot so far, so a press and release between two frames is not lost.
  int spellPresses(int slot) const;
  void SetSpell(int slot, bool held);
  /// The right stick after its dead zone (the aim of a gamepad).
  Vec2 lookStick() const;

  /// The pointer's place relative to the screen's centre, in half screen heights (x right, y
  /// up); `inside` false when it left the window.
  void SetPointer(const Vec2& fromCentre, bool inside);
  Vec2 pointer() const { return mPointer; }
  bool pointerInside() const { return mPointerInside; }

  Signal<Vec2> moveChanged;
  Signal<Vec2> lookChanged;
  Signal<bool> jumpChanged;
  Signal<bool> sprintChanged;

  /// Whether the game wants the pointer captured; the front end applies it.
  bool cursorLocked() const { return mCursorLocked; }
  void SetCursorLocked(bool locked);
  Signal<bool> cursorLockChanged;

  void Animate(float dt) override;
  int order() const override { return -100; }

 private:
  void Refresh();
  int FrameOfPress() const;

  Engine& mEngine;
  std::array<bool, static_cast<std::size_t>(KeyCode::Count)> mKeys{};
  std::array<float, static_cast<std::size_t>(GamepadAxis::Count)> mAxes{};
  std::array<bool, static_cast<std::size_t>(GamepadButton::Count)> mButtons{};
  Vec2 mMouse{0};
  InputDevice mDevice = InputDevice::KeysAndMouse;
  Vec2 mDirectMove{0}, mDirectLook{0};
  bool mDirectJump = false, mDirectSprint = false;
  std::array<bool, kSpellSlots> mDirectSpell{};
  std::array<bool, kSpellSlots> mSpellHeld{};
  std::array<int, kSpellSlots> mSpellPresses{};
  Vec2 mPointer{0};
  bool mPointerInside = false;
  int mPulseUntilFrame = -1;  // PressJump: held through this frame's animate phase
  Vec2 mMove{0}, mLook{0};
  bool mJump = false, mSprint = false;
  int mJumpFrame = -1;
  int mLastAnimatedFrame = 0;
  bool mCursorLocked = false;
};

}  // namespace engine
