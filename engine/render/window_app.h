// The desktop front end: runs the engine's frames in an SDL2 window with an OpenGL 3.3 core
// context, draws each frame (scene from the object tagged "MainCamera", then the UI), and feeds
// mouse, touch, keyboard and game-controller input to the UI and the input actions; F11 and
// Alt+Enter switch fullscreen, and the size can be kept between runs. Everything
// runs on the calling thread, which must be the engine's main thread. No SDL or GL types here.
#pragma once

#include "engine/render/quality.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace engine::render {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Arcane Arena";
  bool resizable = true;
  /// Frames to run before returning; -1 runs until the window is closed.
  int frames = -1;
  /// When set, a PNG of the last frame is written here: frame `frames`, or the frame on screen
  /// when the window is closed.
  std::filesystem::path screenshot;
  /// Called on the main thread, between frames, when Escape is pressed and no text field has
  /// the focus: the game opens its settings menu here where the scene has one.
  std::function<void()> onEscape;
  /// With a simulated clock, still hold each frame to the target frame rate on the wall clock, so
  /// a person can play (a recorded session); otherwise such a window runs as fast as it draws.
  bool paceSimulatedFrames = false;
  /// The quality to draw at, stored in the profile when given. Unset: the one stored there (high
  /// when none), which a window on the real clock lowers to low for good (and stores) once its
  /// frames have taken longer than 25 ms for two seconds.
  std::optional<RenderQuality> quality;
  /// When set, the window opens at the size (and fullscreen or not) kept in this file, if it holds
  /// one, instead of width x height, and keeps there what the player resizes it to.
  std::filesystem::path placementFile;
};

/// True when a window can be opened here (an X or Wayland display, or the video driver that
/// SDL_VIDEODRIVER names, such as "offscreen").
bool DisplayAvailable();

/// Opens the window and runs frames until it is closed or `options.frames` have run. With a
/// simulated engine clock each frame advances it by one frame period (1 / targetFrameRate, or
/// 1/60 s), so a run is reproducible. Returns 0, or 1 after logging why the window, the GL
/// context or the screenshot failed.
[[nodiscard]] int RunWindowed(Engine& engine, const WindowOptions& options);

}  // namespace engine::render
