// CooldownHandler: the cooldown display of one of the player's spell buttons. A cast greys the
// icon, shows a countdown of whole seconds and makes the button's joystick refuse input; once the
// cooldown has passed the icon is white again and input is accepted. Counts frame time in Update.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <limits>

namespace engine {
class Image;
class Joystick;
class Text;
}  // namespace engine

namespace game {

class CooldownHandler : public engine::Component {
 public:
  /// Grey level of the icon while cooling; it is white when ready.
  static constexpr float kCoolingGrey = 0.5f;

  // Run-time state (found on the button when it is made).

  /// "Image_Handle/Mask/Icon".
  engine::Ref<engine::Image> icon;
  /// "Image_Handle/Cooldown".
  engine::Ref<engine::Text> coolDownText;
  /// "Image_Handle/Sweep", if the button has one: a radial shade filled with the cooldown left.
  engine::Ref<engine::Image> sweep;
  /// The aiming joystick on the same object; its `interactable` gates input.
  engine::Ref<engine::Joystick> uiVirtualJoystick;
  /// Seconds since the last trigger.
  float timeSinceLastTrigger = std::numeric_limits<float>::infinity();
  /// The running cooldown in seconds; -1 when idle.
  float cooldown = -1;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void Update() override;

  /// Starts (or restarts) a cooldown of `seconds`: grey icon, countdown, input refused.
  void triggerCooldown(float seconds);
  /// A cast that was dropped before it happened: accept input again unless a cooldown runs.
  void RestoreInput();
  bool isCooling() const { return cooldown != -1; }

 private:
  void FindWidgets();
};

}  // namespace game
