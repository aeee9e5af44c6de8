// FollowCamera: a third-person rig that keeps its object `distance` behind and `height` above a
// target, seen from a fixed heading (or the target's own), easing toward that spot with
// `damping`, and turned to look at a second target (or a point ahead of it, so the target sits low
// on the screen with the way ahead in view). Height changes of the target (a jump) can be eased
// far more slowly than the rest. Scene meshes whose colliders stand between the camera and the
// target fade to see-through while they block it, and back afterwards. It moves in LateUpdate,
// after everything that moves the targets, and hands its pose to the main camera so the front end
// draws from it. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {

class MeshRenderer;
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
  /// Metres ahead of the look-at target, along the view's heading, that the rig looks at.
  float lookAhead = 0;
  /// Seconds to close about two thirds of a height change of the target; 0 follows `damping`.
  float verticalDamping = 0;
  /// Layers whose meshes fade while their colliders block the view of the followed target; 0
  /// fades nothing.
  LayerMask fadeLayers = 0;
  /// Opacity a blocking mesh fades to, and how fast (opacity per second).
  float fadedAlpha = 0.25f;
  float fadeRate = 5;
  /// The point of the followed target the camera must see (its chest), from its position.
  Vec3 sightOffset{0, 1.2f, 0};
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
  /// The target's position with its height eased by verticalDamping.
  Vec3 Anchor() const;
  void FadeBlockers(float dt);

  struct Faded {
    Ref<MeshRenderer> mesh;
    float opaqueAlpha;  // its own opacity, given back once it no longer blocks
    bool blocking;
  };
  Ref<Object> mCamera;
  bool mPlaced = false;
  float mAnchorY = 0;
  std::vector<Faded> mFaded;
};

}  // namespace engine
