// A level scene's settings menu: the panel at "Canvas"/"SettingsMenu" under this object and the
// vibration and frame-rate toggles under the background. Showing the panel writes the current
// flags onto the toggles without raising their change. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Toggle;
}  // namespace engine

namespace game {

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

  /// Shows the panel when hidden, else hides it; the toggles show the current flags.
  void toggleSettingsMenu();
};

}  // namespace game
