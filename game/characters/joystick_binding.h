// Binds an on-screen joystick on the same object to the player's input state, as the game
// configures its sticks: the movement stick's output feeds MoveInput; a projectile spell's
// output feeds LookInput and its fire event FireInput; an area spell's location feeds
// SpellTargetInput and its release SpellTargetRelease. A projectile stick reports the opposite of
// its drag, so a drag aims where it points on screen. A spell stick goes non-interactable when
// it fires (its cooldown display enables it again). Spell sticks also follow their slot's key and
// gamepad button: held, the stick is dragged toward the gamepad's right stick, the mouse pointer
// or, with neither, along the character's facing; released, it lets go and casts.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/core/enums.h"

namespace engine {
class Joystick;
class Object;
}  // namespace engine

namespace game {

struct Spell;
class CasterInputs;

class JoystickBinding : public engine::Component {
 public:
  enum class Role { Move, ProjectileSpell, AreaSpell };

  // Scene configuration.
  Role role = Role::Move;
  /// The spell of a spell stick: the active spell slot's definition of `spellType`, found at
  /// Awake when not set (a shared definition, not owned).
  SpellType spellType = SpellType::NONE;
  Spell* spell = nullptr;

  /// The player's input state, found when first needed.
  CasterInputs* inputs();
  /// This spell's index among the active spell slots; -1 when it is in none.
  int slot() const;

  // Engine callbacks.
  void Awake() override;
  void Update() override;

 private:
  engine::Vec2 DeviceAim();

  engine::Ref<CasterInputs> mInputs;
  engine::Ref<engine::Object> mCamera;
  engine::Ref<engine::Object> mPlayer;
  engine::Ref<engine::Joystick> mStick;
  bool mKeyDragging = false;
  int mSeenPresses = 0;
};

}  // namespace game
