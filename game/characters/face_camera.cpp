#include "game/characters/face_camera.h"

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/core/tags.h"

namespace game {

void FaceCamera::Start() {
  if (!cam) cam = engine::Object::FindWithTag(tags::kMainCamera);
}

void FaceCamera::LateUpdate() {
  if (!cam) return;
  // Looking at (position + camera forward) is looking along the camera's forward: no need to
  // find this object's own position.
  const engine::Quat r = cam->transform().rotation();
  transform().SetRotation(engine::LookRotation(r * engine::kForward, r * engine::kUp));
}

}  // namespace game
