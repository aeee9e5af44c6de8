#include "engine/render/input_router.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/render/sdl_window.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_system.h"

#include <SDL.h>

namespace engine::render {

InputRouter::InputRouter(Engine& engine, SdlWindow& window, std::function<void()> onEscape)
    : mEngine(engine), mWindow(window), mOnEscape(std::move(onEscape)) {
  // Touches arrive as finger events; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_StopTextInput();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Debug::LogWarning(std::string("input: game controllers unavailable: ") + SDL_GetError());
  }
}

InputRouter::~InputRouter() {
  for (auto& [id, pad] : mControllers) SDL_GameControllerClose(pad);
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_StopTextInput();
}

Vec2 InputRouter::ToScreen(float windowX, float windowY) const {
  const glm::ivec2 win = mWindow.windowSize();
  const glm::ivec2 px = mWindow.drawableSize();
  const float sx = win.x > 0 ? static_cast<float>(px.x) / static_cast<float>(win.x) : 1;
  const float sy = win.y > 0 ? static_cast<float>(px.y) / static_cast<float>(win.y) : 1;
  return {windowX * sx, static_cast<float>(px.y) - windowY * sy};
}

int InputRouter::PointerFor(std::int64_t finger) {
  if (auto it = mFingers.find(finger); it != mFingers.end()) return it->second;
  // The lowest id no held touch or the held mouse uses, so the first touch is pointer 0.
  for (int id = 0;; ++id) {
    bool used = mMouseDown && id == 0;
    for (const auto& [f, p] : mFingers) used = used || p == id;
    if (!used) return mFingers[finger] = id;
  }
}

void InputRouter::SyncTextInput() {
  const bool want = mEngine.System<UiSystem>().input().focused() != nullptr;
  if (want == mTextInput) return;
  mTextInput = want;
  want ? SDL_StartTextInput() : SDL_StopTextInput();
}

bool InputRouter::Pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
  SyncTextInput();
  return !mQuit;
}

void InputRouter::Handle(const SDL_Event& event) {
  UiInput& ui = mEngine.System<UiSystem>().input();
  switch (event.type) {
    case SDL_QUIT:
      mQuit = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) mEngine.SetApplicationFocus(true);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) mEngine.SetApplicationFocus(false);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mMouseDown = true;
      ui.PointerDown(
          ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mMouseDown = false;
      ui.PointerUp(ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)),
                   0);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      ui.PointerMove(
          ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)), 0);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const glm::ivec2 win = mWindow.windowSize();
      const Vec2 at = ToScreen(event.tfinger.x * static_cast<float>(win.x),
                               event.tfinger.y * static_cast<float>(win.y));
      const int id = PointerFor(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN) ui.PointerDown(at, id);
      if (event.type == SDL_FINGERMOTION) ui.PointerMove(at, id);
      if (event.type == SDL_FINGERUP) {
        ui.PointerUp(at, id);
        mFingers.erase(event.tfinger.fingerId);
      }
      break;
    }
    case SDL_TEXTINPUT:
      ui.TypeText(event.text.text);
      break;
    case SDL_KEYDOWN:
      if (ui.focused() != nullptr) {
        if (event.key.keysym.sym == SDLK_BACKSPACE) ui.Backspace();
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
          ui.Submit();
        }
        if (event.key.keysym.sym == SDLK_ESCAPE) ui.SetFocus(nullptr);
        break;  // typing is not playing
      }
      if (event.key.keysym.sym == SDLK_ESCAPE && event.key.repeat == 0 && mOnEscape) mOnEscape();
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
        mControllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = mControllers.find(event.cdevice.which); it != mControllers.end()) {
        SDL_GameControllerClose(it->second);
        mControllers.erase(it);
      }
      break;
    default:
      break;
  }
}

}  // namespace engine::render
