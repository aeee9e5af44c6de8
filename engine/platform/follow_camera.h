// FollowCamera: a third-person rig that keeps its object `distance` behind and `height` above a
// target, seen from a fixed heading (or the target's own), easing toward that spot with
// `damping`, and turned to look at a second target. It moves in LateUpdate, after everything that
// moves the targets, and hands its pose to the main camera so the front end draws from it.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Object;

class FollowCamera : public Component {
 public:
  /// What the rig follows and what it looks at (the followed object when unset).
  Ref<Object> follow;
  Ref<Object> lookAt;
  float distance = 6;
  float height = 4;
  /// Heading in degrees that the view faces; with `followHeading` the target's heading is added.
  float heading = 0;
  bool followHeading = false;
  /// Seconds to close about two thirds of the gap; 0 snaps every frame.
  float damping = 0.25f;
  /// Added to the look-at target's position.
  Vec3 lookAtOffset{0};
  /// Each frame the object tagged "MainCamera" takes the rig's pose (found at Start).
  bool driveMainCamera = true;

  /// Where the rig wants to be now.
  Vec3 DesiredPosition() const;
  /// Jumps to the desired pose at once (after a teleport or a new target).
  void SnapToTarget();

  void Start() override;
  void LateUpdate() override;

 private:
  void Aim();
  Ref<Object> mCamera;
  bool mPlaced = false;
};

}  // namespace engine
