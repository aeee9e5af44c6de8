// The platform half of the front end: an SDL2 window with an OpenGL 3.3 core context made current
// on the opening thread. SDL types stay in the .cpp. One window at a time; main thread only.
#pragma once

#include <glm/vec2.hpp>

#include <string>

struct SDL_Window;

namespace engine::render {

class SdlWindow {
 public:
  /// Opens the window and its context; throws std::runtime_error with SDL's or the driver's
  /// reason when either cannot be had.
  SdlWindow(const std::string& title, int width, int height, bool resizable);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  /// 0 turns vertical sync off, 1 or more waits for a refresh per swap (SDL cannot skip
  /// refreshes, so counts above 1 act like 1). False when the driver refused.
  bool SetSwapInterval(int vSyncCount);
  void Swap();
  /// Pixels of the GL drawable (larger than the window on high-density screens).
  glm::ivec2 drawableSize() const;
  /// The window's size in the units of SDL's mouse coordinates.
  glm::ivec2 windowSize() const;
  /// Fills the screen it is on (without changing the display's mode), or goes back to the
  /// window it was. False when the driver refused.
  bool SetFullscreen(bool fullscreen);
  bool fullscreen() const;
  SDL_Window* handle() const { return mWindow; }

 private:
  SDL_Window* mWindow = nullptr;
  void* mContext = nullptr;
};

/// True when SDL can open a video device here: an X or Wayland display, or the driver that
/// SDL_VIDEODRIVER names. SDL's own fallback to an invisible driver does not count.
bool CanOpenVideo();

}  // namespace engine::render
