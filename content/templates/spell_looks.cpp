/*
 * Picks a procedural effect for each spell type, with one switch for the projectile and one for
 * the hit. Both run while a template object is being built, after its sphere mesh or puff has been
 * added. A case that adds an effect chooses the kind, derives the radius from the spell's size or
 * burst radius, and then adjusts the component it just created.
 */
#include "content/templates/spell_looks.h"

#include "engine/core/object.h"
#include "engine/fx/spell_effect.h"

namespace content {

using engine::Color;
using engine::EffectKind;
using game::SpellType;

bool AddProjectileLook(engine::Object& o, SpellType type, Color core, Color trail, float size,
                       float burstRadius) {
  auto add = [&o](EffectKind kind, Color color, float radius) -> engine::SpellEffect& {
    return o.AddComponent<engine::SpellEffect>(kind, color, radius);
  };
  switch (type) {
    case SpellType::FIREBALL:
    case SpellType::POISONBOLT: {
      // Half the size serves as the radius: a fireball of size 0.45 gets an orb of 0.225.
      auto& e = add(EffectKind::Orb, core, size * 0.5f);
      e.accent = {trail.r, trail.g, trail.b, 0.5f};
      return true;
    }
    case SpellType::FROSTBOLT: {
      auto& e = add(EffectKind::Shards, core, size * 0.5f);
      e.accent = {0.8f, 0.95f, 1.0f, 0.5f};
      return true;
    }
    case SpellType::FROSTNOVA: {
      // Uses the burst radius, the same number the projectile gets as its area, so the ring and
      // the area change together (5 for this spell).
      auto& e = add(EffectKind::GroundRing, core, burstRadius);
      e.accent = {1, 1, 1, 0.8f};
      e.seconds = 0.7f;
      e.spikes = true;
      // False leaves the mesh as the builder set it, and at speed 0 that is already hidden.
      return false;
    }
    case SpellType::LIGHTNING: {
      auto& e = add(EffectKind::Bolt, core, size * 0.5f);
      e.accent = trail;
      return true;
    }
    case SpellType::METEOR: {
      auto& e = add(EffectKind::FallingRock, {0.35f, 0.2f, 0.12f, 1}, size * 0.5f);
      e.accent = trail;
      e.seconds = 0.6f;
      return true;
    }
    case SpellType::BLAST: {
      auto& e = add(EffectKind::GroundRing, core, burstRadius);
      e.accent = trail;
      e.seconds = 0.45f;
      return false;
    }
    case SpellType::BLINK: {
      auto& e = add(EffectKind::Flash, core, size * 0.5f);
      e.accent = trail;
      e.seconds = 0.5f;
      return false;
    }
    case SpellType::SHIELD:
    case SpellType::NONE:
      return false;
  }
  return false;
}

void AddHitLook(engine::Object& o, SpellType type, Color core, float size) {
  switch (type) {
    case SpellType::POISONBOLT: {
      // The damage keeps ticking after the hit: a cloud hangs where it struck.
      auto& e = o.AddComponent<engine::SpellEffect>(EffectKind::Cloud, core, 0.9f);
      e.accent = {0.55f, 0.3f, 0.65f, 1};
      // Matches the particle duration of 3 that BuildHitEffect sets for this spell; change both
      // together.
      e.seconds = 3;
      break;
    }
    case SpellType::FIREBALL:
    case SpellType::FROSTBOLT:
    case SpellType::LIGHTNING: {
      // Scales with the projectile: 0.45 gives a ring of 1.125, and 0.25 gives 0.625.
      auto& e = o.AddComponent<engine::SpellEffect>(EffectKind::GroundRing, core, size * 2.5f);
      e.accent = {1, 1, 1, 0.7f};
      e.seconds = 0.4f;
      e.spikes = type == SpellType::FROSTBOLT;
      break;
    }
    // Other spells with a hit effect, such as the frost nova, show just the puff.
    default:
      break;
  }
}

}  // namespace content
