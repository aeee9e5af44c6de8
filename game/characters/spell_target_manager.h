// The area-spell reticle: while an area spell's joystick is dragged it shows a marker on the
// ground, offset from the player by the stick's handle (12 UI units to one unit, turned by the
// camera's heading), with a range indicator round the player; on release it drops three copies
// of the spell from above onto the marker, records the cast and starts the button's cooldown.
// Runs in LateUpdate on the main thread; does nothing once the player's controller is gone.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {
class MeshRenderer;
class Object;
struct Template;
}  // namespace engine

namespace game {

class ThirdPersonController;

class SpellTargetManager : public engine::Component {
 public:
  /// UI units of handle offset per unit on the ground.
  static constexpr float kUiUnitsPerUnit = 12;

  // Scene configuration.
  /// The player (set by the level controller).
  engine::Ref<ThirdPersonController> thirdPersonController;
  /// Range indicator shown round the player while targeting.
  const engine::Template* spellRange = nullptr;

  // Run-time state.
  engine::Ref<engine::Object> spellRangeIns;
  engine::Ref<engine::Object> _mainCamera;
  bool isTargetting = false;

  // Engine callbacks.
  void Start() override;
  void LateUpdate() override;

 private:
  void Cast(ThirdPersonController& player);
  void Hide();
  void SetTargetting(ThirdPersonController& player, bool on);

  engine::Ref<engine::MeshRenderer> mRenderer;
};

}  // namespace game
