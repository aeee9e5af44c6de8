// The projectile and hit-effect templates of every spell, one row each: flight, homing, damage,
// knock-back and the look (colour, size and particles differ per spell so they read apart).
// Speeds in units per second, times in seconds.
#include "content/sound_effects.h"
#include "content/templates/combat_templates.h"
#include "content/templates/spell_looks.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/collider.h"
#include "engine/platform/one_shot_sound.h"
#include "game/combat/blink_behavior.h"
#include "game/combat/destroy_after_effect.h"
#include "game/combat/projectile.h"
#include "game/combat/shield_behavior.h"
#include "game/core/layer_names.h"

#include <algorithm>

namespace content {
namespace {

using engine::Color;
using game::SpellType;

enum class Behaviour { None, Shield, Blink };

struct ProjectileRow {
  SpellType type;
  const char* name;
  // Flight.
  float speed;
  bool homing;
  float maxLifeTime;
  /// Trigger sphere radius; 0 for a projectile that touches nothing (shield, blink).
  float triggerRadius;
  /// Area burst at the cast; 0 for none.
  float burstRadius;
  // Hit.
  float damage;
  int dot, dotDuration, dotPeriod;
  float force;
  int movingSpeedModifier;
  bool hasHitEffect;
  Behaviour behaviour;
  /// Particles strike "Hitable" characters too (so a near miss can still land).
  bool particleHits;
  // Look.
  Color core;
  Color trail;
  float size;
};

// A full-health character (100) takes about five fireballs; slows are short and small so a
// frozen character can still walk. Bolts reach across an arena (about 50 units of flight).
constexpr ProjectileRow kProjectiles[] = {
    {SpellType::FIREBALL,
     "Fireball",
     10,
     true,
     5,
     0.35f,
     0,
     12,
     3,
     6,
     2,
     40,
     0,
     true,
     Behaviour::None,
     false,
     {1.0f, 0.45f, 0.1f, 1},
     {1.0f, 0.8f, 0.2f, 1},
     0.45f},
    {SpellType::FROSTBOLT,
     "Frostbolt",
     9,
     true,
     5,
     0.3f,
     0,
     10,
     0,
     0,
     0,
     20,
     -1,
     true,
     Behaviour::None,
     false,
     {0.55f, 0.85f, 1.0f, 1},
     {0.9f, 0.97f, 1.0f, 1},
     0.4f},
    {SpellType::FROSTNOVA,
     "Frostnova",
     0,
     false,
     1.5f,
     0,
     5,
     15,
     0,
     0,
     0,
     50,
     -1,
     true,
     Behaviour::None,
     false,
     {0.7f, 0.95f, 1.0f, 1},
     {1, 1, 1, 1},
     1.0f},
    {SpellType::LIGHTNING,
     "Lightning",
     20,
     false,
     2,
     0.25f,
     0,
     18,
     0,
     0,
     0,
     30,
     0,
     true,
     Behaviour::None,
     true,
     {0.95f, 0.95f, 0.4f, 1},
     {0.75f, 0.6f, 1.0f, 1},
     0.25f},
    {SpellType::POISONBOLT,
     "Poisonbolt",
     8,
     true,
     6,
     0.3f,
     0,
     5,
     4,
     10,
     2,
     10,
     0,
     true,
     Behaviour::None,
     false,
     {0.35f, 0.9f, 0.25f, 1},
     {0.6f, 0.3f, 0.7f, 1},
     0.35f},
    // No hit effect: the first character under it must not remove it before the others are hit.
    // Cast pointing down from 6-7 units up: it must fall through the ground within its life.
    {SpellType::METEOR,
     "Meteor",
     12,
     false,
     1,
     2.5f,
     0,
     25,
     0,
     0,
     0,
     80,
     0,
     false,
     Behaviour::None,
     false,
     {0.55f, 0.2f, 0.05f, 1},
     {1.0f, 0.35f, 0.0f, 1},
     1.2f},
    {SpellType::BLAST,
     "Blast",
     0,
     false,
     0.5f,
     0,
     3,
     12,
     0,
     0,
     0,
     120,
     0,
     true,
     Behaviour::None,
     false,
     {1.0f, 0.95f, 0.8f, 1},
     {1.0f, 0.6f, 0.3f, 1},
     0.8f},
    {SpellType::BLINK,
     "Blink",
     0,
     false,
     1,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     false,
     Behaviour::Blink,
     false,
     {0.8f, 0.5f, 1.0f, 1},
     {0.95f, 0.85f, 1.0f, 1},
     0.6f},
    {SpellType::SHIELD,
     "Shield",
     0,
     false,
     3.5f,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     false,
     Behaviour::Shield,
     false,
     {0.4f, 0.7f, 1.0f, 1},
     {0.7f, 0.9f, 1.0f, 1},
     0.6f},
};

const ProjectileRow* Row(SpellType type) {
  for (const ProjectileRow& row : kProjectiles) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

/// A glowing trail following the projectile: particles left behind in world space.
void AddTrail(engine::Object& o, const ProjectileRow& row) {
  auto& ps = o.AddComponent<engine::ParticleSystem>();
  ps.main.startLifetime = 0.4f;
  ps.main.startSpeed = 0.3f;
  ps.main.startSize = row.size * 0.6f;
  ps.main.startColor = row.trail;
  ps.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
  ps.main.maxParticles = 100;
  ps.emission.rateOverTime = 40;
  ps.shape.shape = engine::ParticleSystemShape::Sphere;
  ps.shape.radius = row.size * 0.3f;
  if (row.particleHits) {
    // Sparks thrown forward: they strike characters ahead.
    ps.main.startSpeed = 12;
    ps.main.startLifetime = 0.25f;
    ps.shape.shape = engine::ParticleSystemShape::Cone;
    ps.shape.angle = 8;
    ps.shape.radius = 0.05f;
    ps.collision.enabled = true;
    ps.collision.collidesWith = game::layers::Bit(game::layers::kHitable);
    ps.collision.lifetimeLoss = 1;
  }
}

/// Particles thrown out once from a small sphere and gone: sparks of a burst, a cast or a hit.
/// `spread` scales how far they fly; `particleSize` is each one's size in metres.
void AddPuff(engine::Object& o, Color color, float spread, int count, float particleSize) {
  auto& ps = o.AddComponent<engine::ParticleSystem>();
  ps.main.duration = 0.2f;
  ps.main.loop = false;
  ps.main.startLifetime = 0.6f;
  ps.main.startSpeed = 3 * spread;
  ps.main.startSize = particleSize;
  ps.main.startColor = color;
  ps.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
  ps.emission.rateOverTime = 0;
  ps.emission.bursts = {engine::ParticleBurst{0, count}};
  ps.shape.shape = engine::ParticleSystemShape::Sphere;
  ps.shape.radius = 0.2f * spread;
}

/// A star-shaped flash where a hit lands, in the spell's colour round a white core.
void AddImpactBurst(engine::Object& o, const ProjectileRow& row) {
  // The flash draws a metre over its object: the child sits a metre under the hit point.
  engine::Object& impact = o.scene().CreateObject("Impact", &o.transform());
  impact.transform().SetLocalPosition({0, -1, 0});
  auto& flash =
      impact.AddComponent<engine::SpellEffect>(engine::EffectKind::Flash, Color{1, 1, 1, 1}, 0.35f);
  flash.accent = {row.core.r, row.core.g, row.core.b, 0.9f};
  flash.seconds = 0.3f;
}

void BuildProjectile(engine::Object& o, const ProjectileRow& row) {
  o.SetName(std::string(row.name) + "Projectile");
  auto& p = o.AddComponent<game::Projectile>();
  p._spellType = row.type;
  p.speed = row.speed;
  p.isHoming = row.homing;
  p.maxLifeTime = row.maxLifeTime;
  p.radius = row.burstRadius;
  p.damage = row.damage;
  p.dot = row.dot;
  p.dotDuration = row.dotDuration;
  p.dotPeriod = row.dotPeriod;
  p.force = row.force;
  p.movingSpeedModifier = row.movingSpeedModifier;
  p.hitEffect = row.hasHitEffect ? HitEffectTemplatePath(row.type) : std::string();
  p.lifeAfterImpact = 1.5f;
  if (row.triggerRadius > 0) {
    auto& trigger = o.AddComponent<engine::SphereCollider>(row.triggerRadius);
    trigger.isTrigger = true;
  }
  if (row.burstRadius > 0) {
    // A burst reads as its ring on the ground: the sparks stay small and low.
    AddPuff(o, row.trail, row.burstRadius / 2, 40, 0.12f);
  } else if (row.speed <= 0) {
    AddPuff(o, row.trail, std::max(1.0f, row.triggerRadius), 40, 0.3f);
  } else {
    AddTrail(o, row);
  }
  auto& mesh = o.AddComponent<engine::MeshRenderer>(engine::PrimitiveKind::Sphere,
                                                    engine::Vec3{row.size}, row.core);
  mesh.castShadow = false;
  // Shield and blink show only their puff; a burst only its ring.
  mesh.visible = row.speed > 0 || row.type == SpellType::METEOR;
  o.AddComponent<engine::OneShotSound>(CastSoundPath(row.type), 0.6f);
  if (AddProjectileLook(o, row.type, row.core, row.trail, row.size, row.burstRadius)) {
    mesh.visible = false;
  }
  switch (row.behaviour) {
    case Behaviour::Shield:
      p.customSpellBehavior = &o.AddComponent<game::ShieldBehavior>();
      break;
    case Behaviour::Blink:
      p.customSpellBehavior = &o.AddComponent<game::BlinkBehavior>();
      break;
    case Behaviour::None:
      break;
  }
}

void BuildHitEffect(engine::Object& o, const ProjectileRow& row) {
  o.SetName(std::string(row.name) + "Hit");
  AddPuff(o, row.core, row.size * 2, 30, std::min(0.6f * row.size, 0.25f));
  AddImpactBurst(o, row);
  AddHitLook(o, row.type, row.core, row.size);
  if (row.type == SpellType::POISONBOLT) {
    // Kept until its cloud has faded.
    o.GetComponent<engine::ParticleSystem>()->main.duration = 3;
  }
  o.AddComponent<game::DestroyAfterEffect>();
}

}  // namespace

std::string ProjectileTemplatePath(SpellType type) {
  const ProjectileRow* row = Row(type);
  return row == nullptr ? std::string()
                        : std::string("Spells/") + row->name + "/" + row->name + "Projectile";
}

std::string HitEffectTemplatePath(SpellType type) {
  const ProjectileRow* row = Row(type);
  return row == nullptr || !row->hasHitEffect
             ? std::string()
             : std::string("Spells/") + row->name + "/" + row->name + "Hit";
}

void RegisterProjectileTemplates(engine::Engine& engine) {
  for (const ProjectileRow& row : kProjectiles) {
    engine.resources().AddTemplate(ProjectileTemplatePath(row.type),
                                   {std::string(row.name) + "Projectile",
                                    [&row](engine::Object& o) { BuildProjectile(o, row); }});
    if (row.hasHitEffect) {
      engine.resources().AddTemplate(
          HitEffectTemplatePath(row.type),
          {std::string(row.name) + "Hit", [&row](engine::Object& o) { BuildHitEffect(o, row); }});
    }
  }
}

}  // namespace content
