// Fighter: the casting component of every caster, the player and each bot. It turns a request
// (spell, aim) into a spawned projectile, after the spell's cast animation when it has one: the
// animation's release event casts the pending spell. The player's fighter also puts the level's
// spell buttons on screen and listens to SPELL_FIRED; a bot's controller calls onSpellFired
// directly. A cast that the animation drops (replaced, or interrupted before its release) gives
// its button back and clears the cast flag. Main-thread only; the 500 ms flag timer is a bound
// post, so it does nothing once the fighter is gone.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/combat/action_scheduler.h"
#include "game/core/event_manager.h"

#include <memory>
#include <string>

namespace engine {
class Animator;
class Object;
}  // namespace engine

namespace game {

class LevelManager;
struct Spell;
struct Weapon;

class Fighter : public engine::Component, public IAction {
 public:
  /// How long after a cast the cast flag drops.
  static constexpr int kCastFlagMs = 500;
  /// Seconds a frost-nova caster stays on "HitablePlayer".
  static constexpr float kFrostNovaHiddenSeconds = 1.5f;

  // Scene configuration.

  /// Hand attachment points for weapon models.
  engine::Ref<engine::Object> rightHandTransform;
  engine::Ref<engine::Object> leftHandTransform;
  /// Equipped at start when nothing is.
  std::shared_ptr<Weapon> defaultWeapon;
  /// The camera whose heading turns the player's aim into a world direction, and the screen
  /// container whose children place the spell buttons; found by tag at start when unset.
  engine::Ref<engine::Object> _mainCamera;
  engine::Ref<engine::Object> _spellContainer;
  /// A pending cast whose release has not come this long after its trigger is dropped (the
  /// animation never reached its release moment).
  float castReleaseTimeout = 2;
  /// The rim (halo, glow, trail tint) of a bot's projectiles, so a player tells them from their
  /// own at a glance; the player's keep their spell's colours.
  engine::Color hostileRim{1.0f, 0.08f, 0.06f, 1};

  // Run-time state.

  std::shared_ptr<Weapon> currentWeapon;
  engine::Ref<engine::Animator> _animator;
  /// The spell waiting for its cast animation's release; a definition, alive for the whole run.
  Spell* pendingSpell = nullptr;
  engine::Vec2 lastFireVector{0, 0};
  /// From a cast animation's start until 500 ms after the next cast; bots do not walk meanwhile.
  bool animInProgress = false;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// The SPELL_FIRED listener: casts only on the player's fighter (object name with "Player").
  void onSpellFiredPlayer(ParamDict* parameters);
  /// Casts "spell" along "attackVector" now, or starts its cast animation and keeps it pending.
  /// A dead caster, a paused level and a finished one ignore it.
  void onSpellFired(ParamDict* parameters);
  /// The cast animation's release: casts the pending spell once. Without one it does nothing.
  void SpellFireAnimFinished();
  /// The cast itself: telemetry, flag timer, turn, cooldown display, spawn, owner, upgrades,
  /// burst, behaviour.
  void fireSpell(Spell* spell, engine::Vec2 attackVector);
  /// Back on the "Hitable" layer.
  void revertLayer();
  void EquipWeapon(std::shared_ptr<Weapon> weapon);
  /// IAction: stops the attack animation.
  void Cancel() override;
  /// Forgets the pending cast: its button takes input again and the cast flag drops.
  void DropPendingCast();

 private:
  /// A bot's projectile: its effects take the hostile rim.
  void MarkHostile(engine::Object& spawned) const;
  void CreateSpellButtons();
  bool CanAnimate(const std::string& trigger) const;
  bool isPlayer() const;
  /// A dead caster casts nothing, whatever its input or animation still sends.
  bool isDeadCaster() const;
  /// Nothing is cast by the dead or while the level is paused or over; the refused spell's
  /// button (the player's) takes input again.
  bool Refused(const Spell& spell);

  engine::Ref<LevelManager> mLevel;

  bool mListening = false;
  /// The pending cast's trigger; the state its animation entered once the trigger was taken.
  std::string mPendingTrigger;
  std::string mCastState;
  double mPendingSince = 0;
};

}  // namespace game
