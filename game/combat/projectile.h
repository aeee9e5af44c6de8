// Projectile: the root component of what a cast spawns. Each fixed step it flies along its own
// forward axis, steering towards a homing target found once 0.5 s after it starts; it hits what
// enters its trigger, what its particles strike, what a short forward ray meets after a
// reflection, or every bot of an area burst made once at the cast. A hit records telemetry,
// knocks the target back, changes its walking speed for 5 s, deals damage and damage over time,
// and (with a hit effect) replaces the projectile by the effect; an active shield reflects it.
// Main-thread only; the 5 s speed restore is a timer bound to the hit character's controller.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/fx/particle_system.h"
#include "game/core/enums.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Collider;
class Object;
}  // namespace engine

namespace game {

class ICustomSpellBehavior;

class Projectile : public engine::Component {
 public:
  /// How long a hit's walking-speed change lasts.
  static constexpr int kSpeedChangeMs = 5000;
  /// Delay before the homing search, and its reach.
  static constexpr float kHomingDelaySeconds = 0.5f;
  static constexpr float kHomingRange = 300;
  /// Length of the forward ray a reflected projectile casts each step.
  static constexpr float kReflectedRayLength = 1;

  /// `damage` after `upgrades`, a sequence of (UpgradeType, value) pairs visited in order:
  /// DAMAGE adds its value, DOUBLE_DAMAGE doubles (its value unused), RANGE and TTL do nothing.
  /// Each visit writes "upg " + the kind's name to the console.
  template <class Upgrades>
  static float ApplyUpgrades(float damage, const Upgrades& upgrades) {
    for (const auto& [kind, value] : upgrades) damage = ApplyUpgrade(damage, kind, value);
    return damage;
  }
  static float ApplyUpgrade(float damage, UpgradeType kind, float value);

  // Scene configuration (each spell's template sets its own).

  /// Units per second along the projectile's forward axis.
  float speed = 1;
  bool isHoming = true;
  /// Resource path of the effect spawned at the impact; set, an impact also removes the
  /// projectile. Empty: the projectile flies on through what it hits.
  std::string hitEffect;
  float maxLifeTime = 10;
  /// Seconds the spawned hit effect lives.
  float lifeAfterImpact = 2;
  /// Knock-back strength handed to the target's controller.
  float force = 60;
  /// Radius of the area burst made once at the cast; 0 or less for none.
  float radius = 0;
  SpellType _spellType = SpellType::NONE;
  /// Added to the target's walking speed for 5 s (negative slows).
  int movingSpeedModifier = 0;
  /// The template's behaviour run once at the cast (a component of this same object).
  engine::Ref<ICustomSpellBehavior> customSpellBehavior;
  /// Homing turn rate, radians per second.
  float rotationSpeed = 5;
  /// Homing stops steering once the target is this close.
  float focusDistance = 0.1f;
  float damage = 10;
  /// Damage per tick of damage over time; 0 for none.
  int dot = 15;
  int dotDuration = 20;
  int dotPeriod = 5;

  // Run-time state.

  engine::Ref<engine::Object> target;
  bool isLookingAtObject = true;
  /// The caster, set right after spawning.
  engine::Ref<engine::Object> owner;
  /// Set by a reflection: the projectile may now hurt its own caster.
  bool harmAnyone = false;
  /// The projectile's own particle system (on this object), fetched at start.
  engine::Ref<engine::ParticleSystem> ps;
  /// Reused by every particle collision report.
  std::vector<engine::ParticleCollisionEvent> collisionEvents;
  /// While set, each step casts the short forward ray; set by a reflection.
  bool shouldRaycastCollide = false;
  /// Set once something with health was hit; later particle collisions are ignored.
  bool isHitByParticle = false;

  // Engine callbacks.
  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnParticleCollision(engine::Object& other) override;

  /// Applies the owner's upgrades for this spell to `damage`; only for a player's projectile.
  void SetUpgrades();
  /// The area burst: every collider within `radius` whose object is tagged "Bot" is hit once
  /// per object, pushed away from the centre.
  void AOE();
  /// Picks the closest "Hitable" collider within 300 (never the player, never at distance 0) as
  /// the homing target; null when none.
  engine::Collider* getClosestEnemy();
  /// Sets `damage` and schedules destruction `maxLifeTime` from now (the earlier one stands).
  void SetDamage(float value);
  /// One hit of `other` pushed along `hitDirection`.
  void collide(engine::Collider& other, const engine::Vec3& hitDirection);

 private:
  void FindClosestEnemy() { getClosestEnemy(); }
  void Reflect();
  /// Hits arriving after the projectile was removed (same step, later contact) are dropped.
  bool Spent() const;
};

}  // namespace game
