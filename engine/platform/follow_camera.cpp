/*
 * Places a camera rig relative to a followed object and copies its pose to the main camera.
 * LateUpdate either eases or snaps the position, and both paths finish in Aim, which turns the rig
 * before handing the pose on.
 */
#include "engine/platform/follow_camera.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"

#include <cmath>

namespace engine {

void FollowCamera::Start() {
  if (driveMainCamera && !mCamera) {
    Object* cam = Object::FindWithTag("MainCamera");
    // A rig that itself carries the tag has no other object to drive.
    if (cam != &object()) mCamera = cam;
  }
}

Vec3 FollowCamera::DesiredPosition() const {
  const Object* target = follow.get();
  if (target == nullptr) return transform().position();
  float h = heading;
  if (followHeading) h += HeadingOf(target->transform().forward());
  // With heading 0, height 4 and distance 6 the offset is (0, 4, -6).
  const Vec3 behind = Euler(0, h, 0) * Vec3{0, height, -distance};
  return target->transform().position() + behind;
}

void FollowCamera::Aim() {
  const Object* target = lookAt ? lookAt.get() : follow.get();
  if (target != nullptr) transform().LookAt(target->transform().position() + lookAtOffset);
  if (Object* cam = mCamera.get()) {
    cam->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  }
}

void FollowCamera::SnapToTarget() {
  if (!follow) return;
  transform().SetPosition(DesiredPosition());
  mPlaced = true;
  Aim();
}

void FollowCamera::LateUpdate() {
  if (!follow) {
    // Makes the next target be snapped to instead of eased toward from the old spot.
    mPlaced = false;
    Aim();
    return;
  }
  if (!mPlaced || damping <= 0) {
    SnapToTarget();
    return;
  }
  // Exponential easing: the same path whatever the frame rate.
  const float dt = object().engine().time().deltaTime();
  // Damping is above 0 here, as the snap branch took the rest; when dt equals damping, t is about
  // 0.63.
  const float t = 1 - std::exp(-dt / damping);
  const Vec3 p = transform().position();
  transform().SetPosition(p + (DesiredPosition() - p) * t);
  Aim();
}

}  // namespace engine
