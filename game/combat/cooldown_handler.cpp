/*
 * Runs a button's cooldown as two states held in cooldown: -1 is idle, and any other value is the
 * length being counted. triggerCooldown enters the counting state, Update adds frame times until
 * the length has passed and then returns to -1, and RestoreInput reopens the joystick only while
 * idle. Widgets are looked up by path and each is optional, so a button lacking one still counts.
 */
#include "game/combat/cooldown_handler.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/text.h"

#include <cmath>
#include <string>

namespace game {

namespace {

template <class T>
T* ChildWidget(const engine::Component& c, const char* path) {
  engine::Transform* t = c.transform().Find(path);
  return t == nullptr ? nullptr : t->object().GetComponent<T>();
}

}  // namespace

void CooldownHandler::FindWidgets() {
  icon = ChildWidget<engine::Image>(*this, "Image_Handle/Mask/Icon");
  coolDownText = ChildWidget<engine::Text>(*this, "Image_Handle/Cooldown");
  sweep = ChildWidget<engine::Image>(*this, "Image_Handle/Sweep");
  uiVirtualJoystick = GetComponent<engine::Joystick>();
}

// Found at Awake as well as Start: the fighter may trigger a button in the frame it is made.
void CooldownHandler::Awake() { FindWidgets(); }
void CooldownHandler::Start() { FindWidgets(); }

void CooldownHandler::Update() {
  if (cooldown == -1) return;
  timeSinceLastTrigger += engine::Engine::current().time().deltaTime();
  // Summed frame times drift by float rounding; the slack keeps whole seconds whole.
  constexpr float kSlack = 1e-4f;
  if (timeSinceLastTrigger > cooldown + kSlack) {
    if (icon) icon->color = engine::Color::White();
    if (coolDownText) coolDownText->text.clear();
    if (sweep) sweep->SetFillAmount(0);
    if (uiVirtualJoystick) uiVirtualJoystick->interactable = true;
    cooldown = -1;
    return;
  }
  // With 3 s running and 1.2 s passed the sweep is 1 - 1.2 / 3 = 0.6; a cooldown of 0 skips this
  // to avoid dividing by zero.
  if (sweep && cooldown > 0) sweep->SetFillAmount(1 - timeSinceLastTrigger / cooldown);
  if (coolDownText) {
    // Rounded up: 1.2 s into 3 s shows 2, and 1.99999 s already shows 1 because the slack
    // outweighs the rounding error.
    coolDownText->text =
        std::to_string(static_cast<int>(std::ceil(cooldown - timeSinceLastTrigger - kSlack)));
  }
}

void CooldownHandler::triggerCooldown(float seconds) {
  cooldown = seconds;
  timeSinceLastTrigger = 0;
  if (sweep) sweep->SetFillAmount(1);
  if (icon) icon->color = engine::Color{kCoolingGrey, kCoolingGrey, kCoolingGrey, 1};
  if (uiVirtualJoystick) uiVirtualJoystick->interactable = false;
}

void CooldownHandler::RestoreInput() {
  if (isCooling()) return;
  if (uiVirtualJoystick) uiVirtualJoystick->interactable = true;
}

}  // namespace game
