/*
 * Turns one tape entry back into the call it stands for, choosing the UI input, the input actions,
 * the UI system or a joystick by the entry's kind. The entry's few generic fields change meaning
 * with that kind, so each case must unpack them just as the recording side packed them. Nothing is
 * kept between calls, so the caller has to feed entries in their recorded order.
 */
#include "engine/ui/input_replay.h"

#include "engine/core/object.h"
#include "engine/input/input_actions.h"
#include "engine/ui/joystick.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_system.h"

namespace engine {

// True means the entry was delivered, not that it had an effect: a stick that isn't interactable
// still counts.
bool ReplayInput(Engine& engine, const InputEvent& e) {
  UiInput& ui = engine.System<UiSystem>().input();
  InputActions& actions = engine.System<InputActions>();
  const Vec2 v{e.x, e.y};
  switch (e.kind) {
    case InputKind::PointerDown:
      ui.PointerDown(v, e.n);
      return true;
    case InputKind::PointerMove:
      ui.PointerMove(v, e.n);
      return true;
    case InputKind::PointerUp:
      ui.PointerUp(v, e.n);
      return true;
    case InputKind::TypeText:
      ui.TypeText(e.text);
      return true;
    case InputKind::Backspace:
      ui.Backspace();
      return true;
    case InputKind::Submit:
      ui.Submit();
      return true;
    case InputKind::Unfocus:
      ui.SetFocus(nullptr);
      return true;
    case InputKind::Key:
      // `n` holds the key here, so the pressed state travels in `x`; kinds with no code to carry
      // put their flag in `n`.
      actions.SetKey(static_cast<KeyCode>(e.n), e.x != 0);
      return true;
    case InputKind::MouseDelta:
      actions.SetMouseDelta(v);
      return true;
    case InputKind::GamepadAxis:
      actions.SetGamepadAxis(static_cast<GamepadAxis>(e.n), e.x);
      return true;
    case InputKind::GamepadButton:
      actions.SetGamepadButton(static_cast<GamepadButton>(e.n), e.x != 0);
      return true;
    case InputKind::ReleaseDevices:
      actions.ReleaseDevices();
      return true;
    case InputKind::Pointer:
      actions.SetPointer(v, e.n != 0);
      return true;
    case InputKind::Move:
      actions.SetMove(v);
      return true;
    case InputKind::Look:
      actions.SetLook(v);
      return true;
    case InputKind::Jump:
      actions.SetJump(e.n != 0);
      return true;
    case InputKind::Sprint:
      actions.SetSprint(e.n != 0);
      return true;
    case InputKind::PressJump:
      actions.PressJump();
      return true;
    case InputKind::Spell:
      actions.SetSpell(e.n, e.x != 0);
      return true;
    case InputKind::ScreenSize:
      // The two dimensions are split across fields: n = 1920 and x = 1080 give SetScreenSize(1920,
      // 1080).
      engine.System<UiSystem>().SetScreenSize(e.n, static_cast<int>(e.x));
      return true;
    case InputKind::Escape:
      return false;  // the game's to apply
    case InputKind::StickDrag:
    case InputKind::StickEnd:
    case InputKind::StickClick:
      for (Joystick* stick : engine.FindObjectsOfType<Joystick>()) {
        // Sticks are matched by path, and the first match ends the search, so a second stick with
        // an equal path gets nothing.
        if (InputTape::PathOf(stick->object()) != e.text) continue;
        // `v` is the offset before inversion, as DragOffset records it; with invertXOutputValue
        // set, 0.5 becomes -0.5 again inside the stick.
        if (e.kind == InputKind::StickDrag) stick->DragOffset(v);
        if (e.kind == InputKind::StickEnd) stick->EndDrag();
        if (e.kind == InputKind::StickClick) stick->Click();
        return true;
      }
      return false;
  }
  // Reached only by a kind that matches no case.
  return false;
}

}  // namespace engine
