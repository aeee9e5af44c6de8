/*
 * Flies a projectile and applies what it does to the things it meets. Trigger contacts, particle
 * contacts, the ray cast after a reflection and the area query all end in collide, which first
 * rules out the caster's own body and force fields, then applies speed change, push, damage and
 * damage over time, and last the hit effect. The owner has to be set before SetUpgrades and before
 * the first contact, because upgrades, the own-body check and the kill credit are all read from
 * it.
 */
#include "game/combat/projectile.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/autoplay/spell_tally.h"
#include "game/characters/basic_collider.h"
#include "game/characters/bot_controller.h"
#include "game/characters/player_logic.h"
#include "game/characters/third_person_controller.h"
#include "game/combat/combat_names.h"
#include "game/combat/custom_spell_behavior.h"
#include "game/combat/fighter.h"
#include "game/combat/health.h"
#include "game/combat/walk_speed_changes.h"
#include "game/core/layer_names.h"
#include "game/core/tags.h"
#include "game/net/telemetry_events.h"
#include "game/shell/general_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace game {

namespace {

// Gives zero instead of dividing by a length near zero, so no NaN reaches a push or a rotation; a
// target exactly at a blast's centre simply gets no direction.
engine::Vec3 NormalizedOrZero(const engine::Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : engine::Vec3{0};
}

/// `current` turned towards `towards` by at most `maxRadians`, keeping its length.
engine::Vec3 RotateTowards(const engine::Vec3& current, const engine::Vec3& towards,
                           float maxRadians) {
  const float len = glm::length(current);
  const engine::Vec3 from = NormalizedOrZero(current);
  const engine::Vec3 to = NormalizedOrZero(towards);
  // With no direction to turn from or towards, the heading stays as it is.
  if (len <= 1e-5f || glm::length(to) == 0) return current;
  // Rounding can put the dot product of two unit vectors slightly above 1, where the arc cosine is
  // undefined.
  const float angle = engine::Acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
  // Finishes the turn without overshooting: with 0.05 rad left and 0.08 allowed, the result points
  // exactly at the goal.
  if (angle <= maxRadians) return to * len;
  engine::Vec3 axis = glm::cross(from, to);
  if (glm::length(axis) <= 1e-6f) {
    // Opposite directions: any perpendicular axis will do; turn about up unless flying along it.
    axis = std::abs(from.y) < 0.99f ? engine::kUp : engine::kRight;
  }
  return engine::AngleAxis(maxRadians, glm::normalize(axis)) * from * len;
}

}  // namespace

// When upgrades are applied in turn their order matters: 10 with DAMAGE 5 and then DOUBLE_DAMAGE
// gives 30, the other way round 25. DOUBLE_DAMAGE ignores the amount.
float Projectile::ApplyUpgrade(float value, UpgradeType kind, float amount) {
  engine::Debug::Log("upg " + std::string(ToString(kind)));
  switch (kind) {
    case UpgradeType::DAMAGE:
      return value + amount;
    case UpgradeType::DOUBLE_DAMAGE:
      return value * 2;
    // These kinds do not alter damage, so the value passes through.
    case UpgradeType::RANGE:
    case UpgradeType::TTL:
      break;
  }
  return value;
}

void Projectile::Start() {
  ps = GetComponent<engine::ParticleSystem>();
  engine::Destroy(object(), maxLifeTime);
  // Until the delayed search finds a target, a homing projectile flies straight on.
  if (isHoming) Invoke(&Projectile::FindClosestEnemy, kHomingDelaySeconds);
}

void Projectile::FixedUpdate() {
  engine::Transform& t = transform();
  const float dt = engine::Engine::current().time().fixedDeltaTime();
  if (engine::Object* aim = target.get()) {
    // Steer at the body's middle: a character's origin is at its feet, and a bolt aimed there
    // dives into the ground short of its target.
    const engine::Collider* body = aim->GetComponent<engine::Collider>();
    const engine::Vec3 aimAt =
        body != nullptr ? body->bounds().center : aim->transform().position();
    // The turn is worked out before the move but applied after it, so this step still travels
    // along the old heading. The speed is in radians per second: 2 at a step of 0.02 s allows 0.04
    // rad.
    const engine::Vec3 dir = RotateTowards(t.forward(), aimAt - t.position(), rotationSpeed * dt);
    t.SetPosition(t.position() + t.forward() * speed * dt);
    const float distance = glm::length(aimAt - t.position());
    // Inside this distance steering stops, and the flag is not set back here, so a projectile that
    // misses flies on past the target instead of circling it.
    if (distance < focusDistance) {
      isLookingAtObject = false;
    } else if (isLookingAtObject && glm::length(dir) > 0) {
      t.SetRotation(engine::LookRotation(dir));
    }
  } else {
    t.SetPosition(t.position() + t.forward() * speed * dt);
  }

  if (shouldRaycastCollide) {
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(t.position(), t.forward(), kReflectedRayLength,
                                 engine::kDefaultRaycastLayers, hit)) {
      // Cleared before collide, because meeting another force field calls Reflect, which sets it
      // again; clearing it afterwards would lose that second reflection's ray.
      shouldRaycastCollide = false;
      collide(*hit.collider, t.forward());
    }
  }
}

bool Projectile::Spent() const { return object().isDestroying(); }

void Projectile::OnTriggerEnter(engine::Collider& other) {
  // Destruction takes effect later, so a projectile that has already hit can still receive
  // contacts in the same step.
  if (Spent()) return;
  collide(other, transform().forward());
}

void Projectile::OnParticleCollision(engine::Object& other) {
  if (!ps || Spent()) return;
  const int n = ps->GetCollisionEvents(other, collisionEvents);
  const bool hasHealth = other.GetComponent<Health>() != nullptr;
  for (int i = 0; i < n; ++i) {
    // collide sets the flag once it reaches something with Health, so the remaining events, here
    // and in later calls, are skipped: twenty particles on one bot deal the damage once. A contact
    // refused by the equal-id check leaves the flag clear.
    if (!hasHealth || isHitByParticle) continue;
    engine::Collider* first = other.GetComponent<engine::Collider>();
    if (first == nullptr) continue;
    // Points from the contact towards the body's origin, so the push drives the character away
    // from where it was struck.
    const engine::Vec3 dir = -NormalizedOrZero(
        collisionEvents[static_cast<std::size_t>(i)].intersection - other.transform().position());
    collide(*first, dir);
  }
}

void Projectile::SetUpgrades() {
  engine::Object* caster = owner.get();
  if (caster == nullptr || !caster->CompareTag(tags::kPlayer)) return;
  const PlayerLogic* logic = caster->GetComponent<PlayerLogic>();
  if (logic == nullptr) return;
  auto it = logic->spellUpgrades.find(_spellType);
  // Overwrites the damage in place, so a second call would apply the upgrades again on top of the
  // first.
  if (it != logic->spellUpgrades.end()) damage = ApplyUpgrades(damage, it->second);
}

void Projectile::AOE() {
  if (radius <= 0) return;
  const engine::Vec3 centre = transform().position();
  std::unordered_set<const engine::Object*> visited;
  for (engine::Collider* c : engine::Physics::OverlapSphere(centre, radius)) {
    engine::Object& o = c->object();
    if (!o.CompareTag(tags::kBot)) continue;
    // The query returns colliders, not objects, so a bot with several of them would otherwise be
    // hit once for each.
    if (!visited.insert(&o).second) continue;
    // Goes to collide without the Spent check: the first hit may already have marked the
    // projectile for destruction, and the other bots in the radius must still be hit.
    collide(*c, NormalizedOrZero(o.transform().position() - centre));
  }
}

engine::Collider* Projectile::getClosestEnemy() {
  constexpr engine::LayerMask mask = layers::Bit(layers::kHitable);
  const engine::Vec3 here = transform().position();
  float best = std::numeric_limits<float>::infinity();
  engine::Collider* chosen = nullptr;
  for (engine::Collider* c : engine::Physics::OverlapSphere(here, kHomingRange, mask)) {
    if (c->object().CompareTag(tags::kPlayer)) continue;
    const engine::Vec3 d = here - c->object().transform().position();
    const float sq = glm::dot(d, d);
    // A candidate at exactly this position offers no direction to steer in.
    if (sq == 0) continue;
    if (sq < best) {
      best = sq;
      chosen = c;
    }
  }
  // The search sets the steering target as well as returning the collider; when nothing is found,
  // the previous target stays.
  if (chosen != nullptr) target = &chosen->object();
  return chosen;
}

// Also schedules the destruction, with the lifetime counted from this call.
void Projectile::SetDamage(float value) {
  damage = value;
  engine::Destroy(object(), maxLifeTime);
}

// A half turn about the projectile's own up axis reverses its flight. Lifting the equal-id check
// lets it hurt its caster on the way back, and the next physics step looks ahead with a ray in
// addition to the normal contacts.
void Projectile::Reflect() {
  transform().SetRotation(transform().rotation() *
                          engine::AngleAxis(glm::pi<float>(), engine::kUp));
  shouldRaycastCollide = true;
  harmAnyone = true;
}

void Projectile::collide(engine::Collider& other, const engine::Vec3& hitDirection) {
  engine::Object& hit = other.object();
  engine::Object* caster = owner.get();

  // Characters with equal ids cannot hurt each other (a caster touching its own projectile).
  if (!harmAnyone && caster != nullptr) {
    // The check needs a PlayerLogic on both sides; scenery and other plain objects go on to the
    // steps below.
    const PlayerLogic* victim = hit.GetComponent<PlayerLogic>();
    const PlayerLogic* mine = caster->GetComponent<PlayerLogic>();
    if (victim != nullptr && mine != nullptr && victim->playerId == mine->playerId) return;
  }

  // Tested before the health and effect steps, so a reflected projectile does no damage here,
  // leaves no effect and is not destroyed.
  if (hit.name() == combat_names::kForceField) {
    engine::Transform* holder = hit.transform().parent();
    // The player's field is no collider for projectiles: it acts when they reach the body.
    if (holder != nullptr && holder->object().CompareTag(tags::kPlayer)) return;
    Reflect();
    return;
  }

  // Taken before any damage: a kill disables the target's collider and its bounds with it.
  engine::Collider* first = hit.GetComponent<engine::Collider>();
  const engine::Vec3 impact = first != nullptr ? first->ClosestPointOnBounds(transform().position())
                                               : hit.transform().position();

  if (Health* health = hit.GetComponent<Health>()) {
    GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kProjectileCollided),
                                      std::string(ToString(_spellType)) + "-" +
                                          (caster != nullptr ? caster->name() : std::string()) +
                                          "-" + hit.name()));
    isHitByParticle = true;
    if (auto* player = hit.GetComponent<ThirdPersonController>()) {
      // An active field returns before the speed change, push and damage, so it blocks all three;
      // the collision has been logged by then.
      engine::Object* field = player->ForceField();
      if (field != nullptr && field->activeInHierarchy()) {
        Reflect();
        return;
      }
      if (movingSpeedModifier != 0) {
        engine::Debug::Log("moving " + std::to_string(movingSpeedModifier));
        WalkSpeedChanges::Apply(*player, player->MoveSpeed, movingSpeedModifier, kSpeedChangeMs);
      }
      player->AddImpact(hitDirection, force);
      // The knock-back restarts the animator, so a cast waiting for its release is lost.
      if (Fighter* fighter = hit.GetComponent<Fighter>()) fighter->DropPendingCast();
    }
    if (auto* bot = hit.GetComponent<BotController>()) {
      if (movingSpeedModifier != 0) {
        WalkSpeedChanges::Apply(*bot, bot->MoveSpeed, movingSpeedModifier, kSpeedChangeMs);
      }
      bot->RpcAddImpact(hitDirection, force);
    }
    if (auto* plain = hit.GetComponent<BasicCollider>()) plain->RpcAddImpact(hitDirection, force);
    // Only what the player's spells do to bots goes into the balance tally.
    const SpellType tallied =
        caster != nullptr && caster->CompareTag(tags::kPlayer) && hit.CompareTag(tags::kBot)
            ? _spellType
            : SpellType::NONE;
    // Read before the damage so that the tally gets the real loss: a hit of 50 on a bot with 20
    // points left records 20.
    const int before = health->currentHealth;
    // The cast drops the fraction, so a damage of 12.5 takes 12 points.
    const bool killed = health->DealDamage(static_cast<int>(damage), caster);
    SpellTally::Get().Record(tallied, before - health->currentHealth, killed);
    // Comes on top of the direct hit: damage 10 with a dot of 3 costs 13 by the first tick. After
    // a kill, a tick finds zero health and changes nothing.
    if (dot != 0) health->DealDot(dot, dotDuration, dotPeriod, caster, tallied);
  }

  // Reached with or without a Health on the other side, so a wall ends the projectile too. With no
  // effect named, it returns before the destruction and the projectile flies on until its lifetime
  // runs out.
  if (hitEffect.empty()) return;
  const engine::Template* effect = engine::Engine::current().resources().LoadTemplate(hitEffect);
  if (effect != nullptr) {
    engine::Object& spawned = engine::Instantiate(*effect, impact, transform().rotation());
    engine::Destroy(spawned, lifeAfterImpact);
  } else {
    engine::Debug::LogError("no hit effect template at " + hitEffect);
  }
  // Also runs when the template could not be loaded, so a missing effect does not keep the
  // projectile flying.
  engine::Destroy(object());
}

}  // namespace game
