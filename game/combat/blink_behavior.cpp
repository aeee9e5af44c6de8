/*
 * Moves the caster forward in a single step at the cast and points the projectile's flash effect
 * at it.
 */
#include "game/combat/blink_behavior.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/fx/spell_effect.h"
#include "engine/physics/physics_world.h"

namespace game {

void BlinkBehavior::doCustomSpellBehavior(engine::Object& owner, engine::Object& projectile) {
  // The flash left behind also shows where the caster lands.
  if (auto* flash = projectile.GetComponent<engine::SpellEffect>()) flash->target = &owner;
  engine::Transform& t = owner.transform();
  const float dt = engine::Engine::current().time().deltaTime();
  // A 1/60 s frame gives 5 units; longer frames jump further.
  t.SetPosition(t.position() + t.forward() * dt * kUnitsPerFrameSecond);
  engine::Physics::SyncTransforms();
}

}  // namespace game
