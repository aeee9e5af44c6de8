/*
 * Carries SDL events to the UI and the input actions. Pump empties SDL's queue through Handle,
 * which runs Route under a guard; Route sends pointers and text to UiInput, and keys, pointer
 * position and gamepads to InputActions. What depends on the whole batch waits until the queue is
 * empty: the summed mouse motion, text input following the focused field, and the cursor grab. The
 * mouse and touches share one set of pointer ids, and positions pass through ToScreen first.
 */
#include "engine/render/input_router.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/guard.h"
#include "engine/input/input_actions.h"
#include "engine/render/sdl_window.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_system.h"

#include <SDL.h>

namespace engine::render {

namespace {

// By position on the keyboard, so the movement keys sit under the same fingers on every layout.
KeyCode KeyOf(SDL_Scancode code) {
  // SDL numbers the letters in a row, so the offset carries over: SDL_SCANCODE_C is two past A and
  // gives KeyCode::A + 2. This relies on KeyCode listing its letters in the same order.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (code - SDL_SCANCODE_A));
  }
  // SDL places 0 after 9, not before 1, so 0 has its own case below.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (code - SDL_SCANCODE_1));
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return KeyCode::Alpha0;
    case SDL_SCANCODE_SPACE:
      return KeyCode::Space;
    case SDL_SCANCODE_RETURN:
      return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE:
      return KeyCode::Escape;
    case SDL_SCANCODE_TAB:
      return KeyCode::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return KeyCode::Backspace;
    case SDL_SCANCODE_LSHIFT:
      return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL:
      return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL:
      return KeyCode::RightControl;
    case SDL_SCANCODE_LALT:
      return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT:
      return KeyCode::RightAlt;
    case SDL_SCANCODE_UP:
      return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN:
      return KeyCode::DownArrow;
    case SDL_SCANCODE_LEFT:
      return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT:
      return KeyCode::RightArrow;
    default:
      return KeyCode::None;
  }
}

// `known` tells a real mapping from the Count placeholder, which must not be passed on as a
// button.
GamepadButton ButtonOf(Uint8 button, bool& known) {
  known = true;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Back;
    default:
      known = false;
      return GamepadButton::Count;
  }
}

}  // namespace

// Holds references to the engine and the window, so both must outlive the router. `onEscape` may
// be empty; it is tested before each call.
InputRouter::InputRouter(Engine& engine, SdlWindow& window, std::function<void()> onEscape)
    : mEngine(engine), mWindow(window), mOnEscape(std::move(onEscape)) {
  // Touches arrive as finger events; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // SDL 2 can start with text input already on; stopping it matches mTextInput's initial false,
  // which SyncTextInput compares against.
  SDL_StopTextInput();
  // A failure only costs the gamepads. On success SDL queues an added event for controllers
  // already plugged in, so Route opens those the same way as later ones.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Debug::LogWarning(std::string("input: game controllers unavailable: ") + SDL_GetError());
  }
}

InputRouter::~InputRouter() {
  // The pads are closed while their subsystem is still running; the check below covers a
  // constructor whose init failed.
  for (auto& [id, pad] : mControllers) SDL_GameControllerClose(pad);
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_StopTextInput();
}

// Scales window units to drawable pixels and flips y. With an 800x600 window and a 1600x1200
// drawable, (100, 50) becomes (200, 1100). A zero window side uses scale 1 to avoid dividing by
// zero.
Vec2 InputRouter::ToScreen(float windowX, float windowY) const {
  const glm::ivec2 win = mWindow.windowSize();
  const glm::ivec2 px = mWindow.drawableSize();
  const float sx = win.x > 0 ? static_cast<float>(px.x) / static_cast<float>(win.x) : 1;
  const float sy = win.y > 0 ? static_cast<float>(px.y) / static_cast<float>(win.y) : 1;
  return {windowX * sx, static_cast<float>(px.y) - windowY * sy};
}

// A finger keeps its id from its first event until its release erases it. With ids 0 and 2 held, a
// new finger gets 1.
int InputRouter::PointerFor(std::int64_t finger) {
  if (auto it = mFingers.find(finger); it != mFingers.end()) return it->second;
  // The lowest id no held touch or the held mouse uses, so the first touch is pointer 0.
  for (int id = 0;; ++id) {
    // The mouse is pointer 0 throughout, so while its button is down a touch must take another id.
    bool used = mMouseDown && id == 0;
    for (const auto& [f, p] : mFingers) used = used || p == id;
    if (!used) return mFingers[finger] = id;
  }
}

// Calls SDL only when the wanted state changes, though it runs on every Pump.
void InputRouter::SyncTextInput() {
  const bool want = mEngine.System<UiSystem>().input().focused() != nullptr;
  if (want == mTextInput) return;
  mTextInput = want;
  want ? SDL_StartTextInput() : SDL_StopTextInput();
}

bool InputRouter::Pump() {
  // The sum starts afresh here and is sent even when zero, so the last motion does not linger once
  // the mouse stops.
  mMouseDelta = {0, 0};
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
  InputActions& actions = mEngine.System<InputActions>();
  Guarded("input event", [&] { actions.SetMouseDelta(mMouseDelta); });
  // Runs after the queue is empty because a click or key in it may have moved the focus.
  SyncTextInput();
  // A locked cursor is kept inside the window but stays visible: on the desktop the same pointer
  // also works the on-screen sticks and buttons.
  if (actions.cursorLocked() != mGrabbed) {
    mGrabbed = actions.cursorLocked();
    SDL_SetWindowMouseGrab(mWindow.handle(), mGrabbed ? SDL_TRUE : SDL_FALSE);
  }
  // Nothing resets mQuit, so once the window was asked to close, later calls return false as well.
  return !mQuit;
}

void InputRouter::Handle(const SDL_Event& event) {
  // Events arrive outside the frame, so game handlers reached from here (button clicks, action
  // signals, Escape) get the guard the frame's callbacks have.
  Guarded("input event", [&] { Route(event); });
}

void InputRouter::Route(const SDL_Event& event) {
  UiInput& ui = mEngine.System<UiSystem>().input();
  InputActions& actions = mEngine.System<InputActions>();
  switch (event.type) {
    case SDL_QUIT:
      mQuit = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) mEngine.SetApplicationFocus(true);
      // The last position is kept, but flagged as no longer over the window.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        actions.SetPointer(actions.pointer(), false);
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while the window is away never arrive; nothing may stay held.
        actions.ReleaseDevices();
        mEngine.SetApplicationFocus(false);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Touch copies are dropped here too, in addition to the hint set in the constructor.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mMouseDown = true;
      actions.NoteDevice(InputDevice::KeysAndMouse);
      ui.PointerDown(
          ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mMouseDown = false;
      ui.PointerUp(ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)),
                   0);
      break;
    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      // Several motions can arrive in one Pump, so they add up; SDL's y grows downward and is
      // negated. Motions (3, -2) and (1, -4) make (4, 6).
      mMouseDelta +=
          Vec2{static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel)};
      const Vec2 at =
          ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      ui.PointerMove(at, 0);
      // From the screen's centre in halves of its height; the game finds the spot under it.
      const glm::ivec2 px = mWindow.drawableSize();
      const float half = px.y > 0 ? static_cast<float>(px.y) / 2 : 1;
      // On a 1600x1200 drawable, half is 600, so the pixel (1400, 900) gives (1, 0.5). The top
      // edge is y = 1, and x reaches beyond 1 on a wide window.
      actions.SetPointer((at - Vec2{static_cast<float>(px.x) / 2, half}) / half, true);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, so they are turned into window
      // units before ToScreen: 0.25 across an 800 wide window is 200.
      const glm::ivec2 win = mWindow.windowSize();
      const Vec2 at = ToScreen(event.tfinger.x * static_cast<float>(win.x),
                               event.tfinger.y * static_cast<float>(win.y));
      const int id = PointerFor(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN) {
        actions.NoteDevice(InputDevice::Touch);
        ui.PointerDown(at, id);
      }
      if (event.type == SDL_FINGERMOTION) ui.PointerMove(at, id);
      if (event.type == SDL_FINGERUP) {
        ui.PointerUp(at, id);
        // The id is freed only after the UI has seen the release, and the next touch may reuse it.
        mFingers.erase(event.tfinger.fingerId);
      }
      break;
    }
    case SDL_TEXTINPUT:
      ui.TypeText(event.text.text);
      break;
    case SDL_KEYUP:
      // Always delivered, so a key held when a field took the focus is not left down.
      actions.SetKey(KeyOf(event.key.keysym.scancode), false);
      break;
    case SDL_KEYDOWN:
      // F11 and Alt+Enter switch fullscreen, also while a field is being typed in.
      if (event.key.repeat == 0 &&
          (event.key.keysym.sym == SDLK_F11 ||
           ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT) != 0))) {
        if (!mWindow.SetFullscreen(!mWindow.fullscreen())) {
          Debug::LogWarning(std::string("window: fullscreen refused: ") + SDL_GetError());
        }
        // Ending here keeps this press from also submitting a focused field or reaching the
        // actions.
        break;
      }
      // A focused field takes the whole press. Characters come separately as SDL_TEXTINPUT, so
      // only editing keys matter here, and key repeat is let through so that a held Backspace
      // keeps deleting.
      if (ui.focused() != nullptr) {
        if (event.key.keysym.sym == SDLK_BACKSPACE) ui.Backspace();
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
          ui.Submit();
        }
        // With a field focused, Escape only leaves the field; mOnEscape needs another press.
        if (event.key.keysym.sym == SDLK_ESCAPE) ui.SetFocus(nullptr);
        break;  // typing is not playing
      }
      // Repeats are ignored so that holding Escape calls the handler once. The key still goes on
      // to the actions below.
      if (event.key.keysym.sym == SDLK_ESCAPE && event.key.repeat == 0 && mOnEscape) mOnEscape();
      actions.SetKey(KeyOf(event.key.keysym.scancode), true);
      break;
    case SDL_CONTROLLERAXISMOTION: {
      // SDL's range is -32768 to 32767, so full travel one way is exactly 1 and the other falls
      // just past -1. No dead zone is applied here.
      const float v = static_cast<float>(event.caxis.value) / 32767.0f;
      switch (event.caxis.axis) {
        // SDL's sticks read +y down; the actions want +y up.
        case SDL_CONTROLLER_AXIS_LEFTX:
          actions.SetGamepadAxis(GamepadAxis::LeftX, v);
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          actions.SetGamepadAxis(GamepadAxis::LeftY, -v);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
          actions.SetGamepadAxis(GamepadAxis::RightX, v);
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          actions.SetGamepadAxis(GamepadAxis::RightY, -v);
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          actions.SetGamepadAxis(GamepadAxis::LeftTrigger, v);
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          actions.SetGamepadAxis(GamepadAxis::RightTrigger, v);
          break;
        default:
          break;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool known = false;
      const GamepadButton b = ButtonOf(event.cbutton.button, known);
      if (known) actions.SetGamepadButton(b, event.type == SDL_CONTROLLERBUTTONDOWN);
      // A gamepad's Start opens and closes the in-level menu, as Escape does.
      if (event.type == SDL_CONTROLLERBUTTONDOWN && b == GamepadButton::Start && mOnEscape) {
        mOnEscape();
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // `which` is a device index in this event but an instance id in the removed event, so the
      // pad is stored under its instance id for the later lookup. SDL sends a controller's input
      // only while it is open.
      if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
        mControllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = mControllers.find(event.cdevice.which); it != mControllers.end()) {
        // The map holds bare pointers, so erasing the entry alone would not close the pad.
        SDL_GameControllerClose(it->second);
        mControllers.erase(it);
        actions.ReleaseDevices();  // a stick held as it was unplugged must not keep walking
      }
      break;
    default:
      break;
  }
}

}  // namespace engine::render
