/*
 * Keeps an object at its target's position, and leaves it where it is while there is no target.
 */
#include "game/combat/follow_position.h"

#include "engine/core/object.h"

namespace game {

void FollowPosition::LateUpdate() {
  if (engine::Object* t = target.get()) transform().SetPosition(t->transform().position());
}

}  // namespace game
