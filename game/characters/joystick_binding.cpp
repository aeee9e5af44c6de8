#include "game/characters/joystick_binding.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/input/input_actions.h"
#include "engine/ui/joystick.h"
#include "engine/ui/text.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/spell_target_manager.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/shell/auto_host_client.h"

#include <cmath>
#include <string>

namespace game {
namespace {

using engine::Vec2;

// A zero vector comes back unchanged for any non-negative `max`, so the division never sees a zero
// length.
Vec2 ClampLength(Vec2 v, float max) {
  const float len = glm::length(v);
  return len > max ? v * (max / len) : v;
}

}  // namespace

// An empty reference is looked up again on the next call, so a binding that woke before the level
// object existed still finds it later.
CasterInputs* JoystickBinding::inputs() {
  if (!mInputs) mInputs = CasterInputs::ForPlayer();
  return mInputs.get();
}

// Slots are matched by pointer, not by spell type: a different definition of the same type gives
// -1, and Update then ignores the keys.
int JoystickBinding::slot() const {
  if (spell == nullptr) return -1;
  const auto& active = AutoHostClient::ActiveSpells();
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (active[i].get() == spell) return static_cast<int>(i);
  }
  return -1;
}

void JoystickBinding::Awake() {
  if (spell == nullptr && spellType != SpellType::NONE) {
    for (const auto& active : AutoHostClient::ActiveSpells()) {
      if (active && active->spellType == spellType) spell = active.get();
    }
  }
  mSeenPresses = object().engine().System<engine::InputActions>().spellPresses(slot());
  if (engine::Transform* hint = transform().Find("KeyHint"); hint != nullptr && slot() >= 0) {
    if (auto* text = hint->object().GetComponent<engine::Text>()) {
      text->text = std::to_string(slot() + 1);
    }
  }
  engine::Joystick* stick = GetComponent<engine::Joystick>();
  mStick = stick;
  if (stick == nullptr) return;
  engine::Ref<JoystickBinding> self(this);
  stick->disableOnFire = role != Role::Move;
  // A projectile is cast away from its aim vector (a sling), so the stick reports the opposite
  // of the drag: the bolt flies where the finger points on screen, and the knob follows it.
  stick->invertXOutputValue = stick->invertYOutputValue = role == Role::ProjectileSpell;
  switch (role) {
    case Role::Move:
      stick->onOutput.Connect([self](Vec2 v) {
        if (CasterInputs* in = self ? self->inputs() : nullptr) in->MoveInput(v);
      });
      break;
    case Role::ProjectileSpell:
      stick->onOutput.Connect([self](Vec2 v) {
        if (CasterInputs* in = self ? self->inputs() : nullptr) in->LookInput(v);
      });
      stick->onFire.Connect([self](Vec2 v) {
        if (CasterInputs* in = self ? self->inputs() : nullptr) in->FireInput(v, self->spell);
      });
      break;
    case Role::AreaSpell:
      stick->onLocation.Connect([self](Vec2 v) {
        if (CasterInputs* in = self ? self->inputs() : nullptr) in->SpellTargetInput(v);
      });
      stick->onRelease.Connect([self](bool released) {
        if (CasterInputs* in = self ? self->inputs() : nullptr) {
          in->SpellTargetRelease(released, self->spell);
        }
      });
      break;
  }
}

Vec2 JoystickBinding::DeviceAim() {
  const auto& actions = object().engine().System<engine::InputActions>();
  // The direction to aim at, on the screen (x right, y away from the camera).
  Vec2 aim{0, 0};
  float reach = 1;
  const Vec2 stick = actions.lookStick();
  if (!mCamera) mCamera = engine::Object::FindWithTag(tags::kMainCamera);
  if (!mPlayer) mPlayer = engine::Object::FindWithTag(tags::kPlayer);
  const engine::Object* camera = mCamera.get();
  const engine::Object* player = mPlayer.get();
  const float cameraHeading = camera != nullptr ? camera->transform().eulerAngles().y : 0.0f;
  if (glm::length(stick) > 0.01f) {
    aim = stick;
    reach = glm::length(stick);
  } else if (actions.pointerInside() && camera != nullptr && player != nullptr) {
    // The spot under the pointer, at the height a bolt flies: the aim goes from the character to
    // it, wherever the character stands on the screen.
    const engine::Vec3 from = player->transform().position() + engine::Vec3{0, 1, 0};
    engine::Vec3 spot;
    if (engine::ScreenPointOnPlane(camera->transform(), camera->GetComponent<engine::Camera>(),
                                   actions.pointer(), from.y, spot)) {
      const engine::Vec3 d{spot.x - from.x, 0, spot.z - from.z};
      if (glm::length(d) > 0.3f) {
        const float turn = glm::radians(engine::HeadingOf(d) - cameraHeading);
        aim = {engine::Sin(turn), engine::Cos(turn)};
        // An area stick's handle travel is its range on the ground.
        reach = glm::length(d) * SpellTargetManager::kUiUnitsPerUnit /
                (mStick ? mStick->joystickRange : 50.0f);
      }
    }
  }
  if (glm::length(aim) < 1e-3f) {
    const float turn = glm::radians(
        (player != nullptr ? player->transform().eulerAngles().y : 0.0f) - cameraHeading);
    aim = {engine::Sin(turn), engine::Cos(turn)};
  }
  aim = glm::normalize(aim);
  // The knob goes toward the aim: a projectile stick inverts its own output, and an area
  // stick's handle marks the spot, as near as the pointer says.
  return role == Role::AreaSpell ? aim * std::min(reach, 1.0f) : aim;
}

void JoystickBinding::Update() {
  engine::Joystick* stick = mStick.get();
  if (stick == nullptr || role == Role::Move) return;
  const int index = slot();
  if (index < 0) return;
  const auto& actions = object().engine().System<engine::InputActions>();
  const int presses = actions.spellPresses(index);
  const bool pressedSince = presses != mSeenPresses;
  mSeenPresses = presses;
  if (object().engine().paused()) {
    // Keys pressed over the pause menu cast nothing, now or after it closes.
    if (mKeyDragging) stick->CancelDrag();
    mKeyDragging = false;
    return;
  }
  if (actions.spellHeld(index) || pressedSince) {
    stick->DragOffset(ClampLength(DeviceAim(), 1.25f));
    mKeyDragging = true;
  }
  if (mKeyDragging && !actions.spellHeld(index)) {
    stick->EndDrag();
    mKeyDragging = false;
  }
}

}  // namespace game
