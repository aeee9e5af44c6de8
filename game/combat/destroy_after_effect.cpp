/*
 * Destroys the object when its particle effect has ended; without a particle system the object
 * stays.
 */
#include "game/combat/destroy_after_effect.h"

#include "engine/core/object.h"
#include "engine/fx/particle_system.h"

namespace game {

void DestroyAfterEffect::Update() {
  engine::ParticleSystem* ps = GetComponent<engine::ParticleSystem>();
  if (ps != nullptr && !ps->IsAlive(true)) engine::Destroy(object());
}

}  // namespace game
