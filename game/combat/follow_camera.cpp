/*
 * Moves this object to its target; without one it stays put.
 */
#include "game/combat/follow_camera.h"

#include "engine/core/object.h"

namespace game {

void FollowCamera::LateUpdate() {
  if (engine::Object* t = target.get()) transform().SetPosition(t->transform().position());
}

}  // namespace game
