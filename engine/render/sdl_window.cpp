/*
 * Wraps SDL's video subsystem, a window and its GL context as one object that holds all three from
 * constructor to destructor. The constructor acquires them in that order and throws on the first
 * failure, and the destructor releases them in reverse. CanOpenVideo is a separate probe that
 * starts the subsystem briefly and needs no window.
 */
#include "engine/render/sdl_window.h"

#include <SDL.h>

#include <stdexcept>

#include "gl_api.h"

namespace engine::render {

bool CanOpenVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // With no display SDL falls back to drivers that show nothing; those count only when asked
  // for by name.
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  // With the dummy driver running, an unset or empty SDL_VIDEODRIVER gives false, while
  // SDL_VIDEODRIVER=dummy gives true.
  const bool invisible =
      driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
  const bool ok = !invisible || (requested != nullptr && *requested != '\0');
  // SDL counts subsystem starts, so this undoes only the probe's own and leaves an open window's
  // video running.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

SdlWindow::SdlWindow(const std::string& title, int width, int height, bool resizable) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("window: SDL video does not start: ") + SDL_GetError());
  }
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kContextMajor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kContextMinor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      kContextEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  mWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width > 0 ? width : 1280, height > 0 ? height : 720, flags);
  if (mWindow == nullptr) {
    // Copied first, because the cleanup calls may overwrite SDL's error text. A throwing
    // constructor never runs the destructor, so each failure path releases by hand what it has
    // acquired.
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("window: cannot be opened: " + reason);
  }
  mContext = SDL_GL_CreateContext(mWindow);
  if (mContext == nullptr) {
    const std::string reason = SDL_GetError();
    SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("window: no OpenGL 3.3 core context: " + reason);
  }
  // The version is major times ten plus minor: 31 is refused and reported as "3.1".
  if (ContextGlVersion() < 33) {
    const int version = ContextGlVersion();
    SDL_GL_DeleteContext(mContext);
    SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("window: the driver offers OpenGL " + std::to_string(version / 10) +
                             "." + std::to_string(version % 10) + ", 3.3 is needed");
  }
}

SdlWindow::~SdlWindow() {
  SDL_GL_DeleteContext(mContext);
  SDL_DestroyWindow(mWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::SetSwapInterval(int vSyncCount) {
  return SDL_GL_SetSwapInterval(vSyncCount > 0 ? 1 : 0) == 0;
}

void SdlWindow::Swap() { SDL_GL_SwapWindow(mWindow); }

glm::ivec2 SdlWindow::drawableSize() const {
  glm::ivec2 s{0, 0};
  SDL_GL_GetDrawableSize(mWindow, &s.x, &s.y);
  return s;
}

glm::ivec2 SdlWindow::windowSize() const {
  glm::ivec2 s{0, 0};
  SDL_GetWindowSize(mWindow, &s.x, &s.y);
  return s;
}

bool SdlWindow::SetFullscreen(bool fullscreen) {
  return SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool SdlWindow::fullscreen() const {
  // SDL's desktop flag includes the plain fullscreen bit, so a nonzero result covers either mode.
  return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

}  // namespace engine::render
