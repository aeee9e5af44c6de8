// The player's input state: movement, aim, reticle offset and button states, written by the
// on-screen widgets (through their configured events), by keyboard and gamepad bindings and by
// the autoplay driver; read by the player controller, the aiming line and the reticle. A spell
// joystick's release turns into SPELL_FIRED here. Bots carry one that nothing sets.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace game {

struct Spell;

class CasterInputs : public engine::Component {
 public:
  // Character input values.
  /// Movement joystick output: x right, y forward, relative to the camera.
  engine::Vec2 move{0, 0};
  /// Aim of the projectile-spell joystick being dragged; zero when none is.
  engine::Vec2 look{0, 0};
  /// Handle offset of an area-spell joystick in UI units; zero when none is dragged.
  engine::Vec2 spellTarget{0, 0};
  bool jump = false;
  bool sprint = false;
  /// Kept for the widgets; nothing reads them.
  bool blink = false;
  bool shield = false;
  bool push = false;
  /// Set by an area-spell release; consumed by SpellTargetManager in its next late step.
  bool spellTargetReleased = false;
  /// The spell of the last released area-spell joystick (a shared definition, not owned).
  Spell* spell = nullptr;

  /// The character this input steers (set by its controller); a dead one casts nothing.
  engine::Ref<engine::Object> owner;

  // Scene configuration.
  /// When set, how far the movement stick is pushed scales the walking speed.
  bool analogMovement = false;
  /// Cursor lock wanted while the application has focus.
  bool cursorLocked = true;
  bool cursorInputForLook = true;

  /// The player's input state: the one on the object tagged "LevelManager" (added there when the
  /// scene left it out, so the widgets and the controller always share one); null without it.
  static CasterInputs* ForPlayer();

  /// Widget callbacks.
  void MoveInput(engine::Vec2 newMoveDirection) { move = newMoveDirection; }
  void LookInput(engine::Vec2 newLookDirection) { look = newLookDirection; }
  void SpellTargetInput(engine::Vec2 target) { spellTarget = target; }
  void JumpInput(bool newJumpState) { jump = newJumpState; }
  void SprintInput(bool newSprintState) { sprint = newSprintState; }
  void BlinkInput(bool newBlinkState) { blink = newBlinkState; }
  void ShieldInput(bool newState) { shield = newState; }
  void PushInput(bool newPushState) { push = newPushState; }
  /// Raises SPELL_FIRED with "spell" and "attackVector"; changes nothing here. Nothing is
  /// raised while the owner is dead.
  void FireInput(engine::Vec2 attackVector, Spell* spellIns);
  /// `spell` first, then the flag, so the reticle never sees a release without its spell.
  void SpellTargetRelease(bool released, Spell* releasedSpell);
  /// Locks the cursor when true, frees it when false.
  void SetCursorState(bool newState);

  // Engine callbacks.
  /// Whatever the focus state, the wanted lock is applied again.
  void OnApplicationFocus(bool hasFocus) override;
  /// The lock belongs to play: leaving the level frees the cursor.
  void OnDestroy() override;
};

}  // namespace game
