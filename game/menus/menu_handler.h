// A level scene's in-level menu: the panel at "Canvas"/"SettingsMenu" under this object, with
// Resume, Restart and Quit to menu, and the vibration and frame-rate toggles (and, where the panel
// has them, the "MusicVolume"/"EffectsVolume" sliders) under the background. While the panel
// shows, the level is paused. Showing the panel writes the current flags and volumes onto its
// widgets without raising their change. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Toggle;
}  // namespace engine

namespace game {

class LevelManager;

class MenuHandler : public engine::Component {
 public:
  // Scene configuration.

  /// Holds the "Vibration" and "Fps" toggles.
  engine::Ref<engine::Object> m_background;

  // Run-time state.

  engine::Ref<engine::Object> m_SettingsMenu;
  engine::Ref<engine::Toggle> vibrationToggle;
  engine::Ref<engine::Toggle> fpsToggle;

  // Engine callbacks.
  void Start() override;

  /// Shows the panel when hidden, else hides it; the toggles show the current flags. The level
  /// pauses while it shows. A level that is over has its own panel: the menu does not open then.
  void toggleSettingsMenu();
  /// Hides the panel; the level goes on.
  void Resume();
  /// Hides the panel and starts the same level again.
  void Restart();
  /// Hides the panel and takes the level's way back to the menu.
  void QuitToMenu();

 private:
  engine::Ref<LevelManager> mLevel;
};

}  // namespace game
