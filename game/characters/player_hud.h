// PlayerHud: the player's own state on the level's HUD, read every frame: a large health bar with
// its numbers, a red tint over the screen that deepens as health runs low, and a warning while
// the player burns on lava, and the wave bonus in force. Presentation only; it changes nothing it
// reads. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Image;
class Object;
class Text;
}  // namespace engine

namespace game {

class Health;
class PlayerLogic;

class PlayerHud : public engine::Component {
 public:
  // Scene configuration.

  /// Horizontal fill: current / max health.
  engine::Ref<engine::Image> healthFill;
  /// "Health 80/100".
  engine::Ref<engine::Text> healthText;
  /// Full-screen tint; its opacity grows from 0 at `lowHealth` of max to `tintAlpha` at none.
  engine::Ref<engine::Image> lowHealthTint;
  float lowHealth = 0.35f;
  float tintAlpha = 0.45f;
  /// Shown while the player's "BurningEffect" child is active.
  engine::Ref<engine::Object> lavaWarning;
  /// Shown while a double-damage wave bonus is in force.
  engine::Ref<engine::Object> bonusLabel;

  // Engine callbacks.
  void Update() override;

 private:
  engine::Ref<Health> mHealth;
  engine::Ref<PlayerLogic> mLogic;
  engine::Ref<engine::Object> mBurning;
};

}  // namespace game
