// Turns SDL events into engine input: mouse and touch into UiInput pointers (screen pixels,
// origin bottom left), typed text and editing keys into the focused input field, keys (by their
// place on the keyboard), mouse motion and game controllers into the input actions, focus changes
// into the engine's focus callbacks; applies the actions' cursor lock to the window. Internal to
// the front end; main thread only.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <functional>
#include <map>

union SDL_Event;
struct _SDL_GameController;

namespace engine {
class Engine;
}

namespace engine::render {

class SdlWindow;

class InputRouter {
 public:
  InputRouter(Engine& engine, SdlWindow& window, std::function<void()> onEscape);
  ~InputRouter();
  InputRouter(const InputRouter&) = delete;
  InputRouter& operator=(const InputRouter&) = delete;

  /// Handles every pending event; false once the window was asked to close.
  bool Pump();
  void Handle(const SDL_Event& event);
  bool quitRequested() const { return mQuit; }

 private:
  void Route(const SDL_Event& event);
  Vec2 ToScreen(float windowX, float windowY) const;
  int PointerFor(std::int64_t finger);
  void SyncTextInput();

  Engine& mEngine;
  SdlWindow& mWindow;
  std::function<void()> mOnEscape;
  std::map<std::int64_t, int> mFingers;  // SDL finger id -> UiInput pointer id
  bool mMouseDown = false;
  bool mTextInput = false;
  bool mQuit = false;
  bool mGrabbed = false;
  Vec2 mMouseDelta{0, 0};                                     // this frame's motion, +y up
  std::map<std::int32_t, _SDL_GameController*> mControllers;  // by joystick instance id
};

}  // namespace engine::render
