// How each spell looks in flight and where it hits: procedural effects per SpellType, added to
// the projectile and hit-effect templates. Presentation only.
#pragma once

#include "engine/core/math.h"
#include "game/core/enums.h"

namespace engine {
class Object;
}

namespace content {

/// The in-flight or at-cast look of `type`'s projectile; true when it replaces the plain sphere.
bool AddProjectileLook(engine::Object& o, game::SpellType type, engine::Color core,
                       engine::Color trail, float size, float burstRadius);
/// The look where `type` hits.
void AddHitLook(engine::Object& o, game::SpellType type, engine::Color core, float size);

}  // namespace content
