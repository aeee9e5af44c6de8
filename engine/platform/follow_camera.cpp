/*
 * Moves a rig behind a followed object, aims it, copies its pose to the main camera and fades
 * meshes that block the view. LateUpdate runs those steps in that order. Anchor supplies the
 * target's position with an eased height, which both placement and aiming read, so that height
 * must be updated first. mPlaced tells whether it is valid; SnapToTarget sets it and losing the
 * target clears it.
 */
#include "engine/platform/follow_camera.h"

#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

namespace engine {

void FollowCamera::Start() {
  if (driveMainCamera && !mCamera) {
    Object* cam = Object::FindWithTag("MainCamera");
    // A rig that sits on the main camera itself already moves it, so no copy is needed.
    if (cam != &object()) mCamera = cam;
  }
}

Vec3 FollowCamera::Anchor() const {
  const Vec3 p = follow->transform().position();
  return {p.x, mPlaced ? mAnchorY : p.y, p.z};
}

Vec3 FollowCamera::DesiredPosition() const {
  const Object* target = follow.get();
  if (target == nullptr) return transform().position();
  float h = heading;
  if (followHeading) h += HeadingOf(target->transform().forward());
  // Only the heading rotates the offset, so the target's pitch never swings the rig; at heading 0
  // the defaults give (0, 4, -6).
  const Vec3 behind = Euler(0, h, 0) * Vec3{0, height, -distance};
  return Anchor() + behind;
}

void FollowCamera::Aim() {
  const Object* target = lookAt ? lookAt.get() : follow.get();
  if (target != nullptr) {
    Vec3 at = target->transform().position();
    // The followed target is looked at from its eased height, so a jump does not tilt the view.
    if (target == follow.get()) at = Anchor();
    float h = heading;
    if (followHeading) h += HeadingOf(target->transform().forward());
    transform().LookAt(at + lookAtOffset + Euler(0, h, 0) * Vec3{0, 0, lookAhead});
  }
  // Runs even with no target, so the camera still takes the rig's pose.
  if (Object* cam = mCamera.get()) {
    cam->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  }
}

void FollowCamera::SnapToTarget() {
  if (!follow) return;
  // Height and flag come first because DesiredPosition reads both through Anchor.
  mAnchorY = follow->transform().position().y;
  mPlaced = true;
  transform().SetPosition(DesiredPosition());
  Aim();
}

void FollowCamera::FadeBlockers(float dt) {
  // Blocking is decided afresh each frame; entries the ray misses fade back below.
  for (Faded& f : mFaded) f.blocking = false;
  if (fadeLayers != 0 && follow) {
    const Vec3 from = transform().position();
    const Vec3 to = follow->transform().position() + sightOffset;
    const Vec3 dir = to - from;
    const float length = glm::length(dir);
    PhysicsWorld& world = Physics::world();
    Vec3 origin = from;
    float left = length;
    // Each hit is stepped through (a ray from inside a collider does not hit it again), so a
    // row of obstacles all fade; four are plenty for one view.
    for (int i = 0; i < 4 && left > 0.05f; ++i) {
      RaycastHit hit;
      if (!world.Raycast(origin, dir, left, fadeLayers, hit, QueryTriggerInteraction::Ignore)) {
        break;
      }
      Object& o = hit.object();
      if (&o != follow.get() && !o.transform().IsChildOf(follow->transform())) {
        if (auto* mesh = o.GetComponent<MeshRenderer>()) {
          auto it = std::find_if(mFaded.begin(), mFaded.end(),
                                 [mesh](const Faded& f) { return f.mesh.get() == mesh; });
          if (it == mFaded.end()) {
            // Opacity is recorded only on first contact, since a later reading would take a
            // half-faded value for the mesh's own.
            mFaded.push_back({Ref<MeshRenderer>(mesh), mesh->color.a, true});
          } else {
            it->blocking = true;
          }
        }
      }
      // Going 0.05 past the hit gets the next ray inside the collider: a hit at 2 with 6 left
      // leaves 3.95. The loop condition also keeps a zero length from reaching the division.
      const float step = hit.distance + 0.05f;
      origin += dir / length * step;
      left -= step;
    }
  }
  for (Faded& f : mFaded) {
    MeshRenderer* mesh = f.mesh.get();
    if (mesh == nullptr) continue;
    // A mesh already fainter than fadedAlpha keeps its own opacity instead of becoming more solid.
    const float goal = f.blocking ? std::min(fadedAlpha, f.opaqueAlpha) : f.opaqueAlpha;
    const float step = fadeRate * dt;
    float& a = mesh->color.a;
    // Clamping to the goal prevents overshoot: at rate 5 and dt 0.02 the step is 0.1, so 1 reaches
    // 0.25 in 8 frames.
    a = a < goal ? std::min(goal, a + step) : std::max(goal, a - step);
  }
  // Forgets destroyed meshes and those fully restored, so a later block records their opacity
  // anew.
  std::erase_if(mFaded, [](const Faded& f) {
    return !f.mesh || (!f.blocking && f.mesh->color.a >= f.opaqueAlpha);
  });
}

void FollowCamera::LateUpdate() {
  if (!follow) {
    // Makes the next target start with a snap instead of a glide from the old spot.
    mPlaced = false;
    Aim();
    return;
  }
  const float dt = object().engine().time().deltaTime();
  if (!mPlaced || damping <= 0) {
    SnapToTarget();
    FadeBlockers(dt);
    return;
  }
  // Exponential easing: the same path whatever the frame rate.
  const float t = 1 - Exp(-dt / damping);
  const float vertical = verticalDamping > 0 ? verticalDamping : damping;
  mAnchorY += (follow->transform().position().y - mAnchorY) * (1 - Exp(-dt / vertical));
  const Vec3 p = transform().position();
  transform().SetPosition(p + (DesiredPosition() - p) * t);
  Aim();
  // Comes after the move so that sight is tested from this frame's position.
  FadeBlockers(dt);
}

}  // namespace engine
