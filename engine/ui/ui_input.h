// UiInput: the pointer and keyboard dispatcher. The front end feeds it the pointer's down, move
// and up at screen points (pixels, origin bottom left, y up) and typed text; tests call the same
// functions, so they press buttons and drag joysticks as a player would. Each call delivers its
// events at once (pointer.h says to whom). Input is fed between frames, so a press counts as
// "this frame" for the frame that follows it. Main-thread only.
#pragma once

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/ui/pointer.h"

#include <map>
#include <string_view>

namespace engine {

class Engine;
class InputField;
class Object;
class UiSystem;

class UiInput {
 public:
  UiInput(Engine& engine, UiSystem& ui);

  /// Pixels a pointer must move while down before a drag starts (for handlers that use it).
  float dragThreshold = 10;

  /// A pointer already down is first released where it was.
  void PointerDown(Vec2 screen, int pointerId = 0);
  /// Moves a pointer; while it is down this drives drags.
  void PointerMove(Vec2 screen, int pointerId = 0);
  /// Ignored for a pointer that is not down.
  void PointerUp(Vec2 screen, int pointerId = 0);
  /// Down and up at one point.
  void Tap(Vec2 screen, int pointerId = 0);

  /// Typed text for the focused input field (dropped when none has the focus).
  void TypeText(std::string_view utf8);
  void Backspace();
  /// The Enter key: the focused field submits and loses the focus.
  void Submit();

  /// The input field with the keyboard focus, or null.
  InputField* focused() const { return mFocused.get(); }
  /// Moves the focus; the field losing it ends its edit (onEndEdit).
  void SetFocus(InputField* field);
  /// Drops the focus if `field` has it, without ending its edit.
  void ReleaseFocus(InputField& field);

  /// Whether any pointer is down.
  bool IsPointerHeld() const;
  /// True during the frame after a pointer went down.
  bool PointerWentDownThisFrame() const;
  /// Where the most recently fed pointer event happened.
  Vec2 pointerPosition() const { return mLastPosition; }

 private:
  struct Pointer {
    PointerEventData data;
    Ref<Object> clickHandler;
    Ref<Object> dragHandler;
    bool eligibleForClick = true;
    bool dragThreshold = true;
  };

  Engine& mEngine;
  UiSystem& mUi;
  std::map<int, Pointer> mDown;
  Ref<InputField> mFocused;
  Vec2 mLastPosition{0, 0};
  int mDownFrame = -1;
};

}  // namespace engine
