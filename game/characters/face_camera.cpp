#include "game/characters/face_camera.h"

#include "engine/core/object.h"

namespace game {

void FaceCamera::Start() {
  if (!cam) cam = engine::Object::FindWithTag("MainCamera");
}

void FaceCamera::LateUpdate() {
  if (!cam) return;
  const engine::Transform& c = cam->transform();
  transform().LookAt(transform().position() + c.forward(), c.up());
}

}  // namespace game
