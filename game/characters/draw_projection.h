// The aiming line: while a projectile spell's joystick is dragged, turns the player's character
// to face the aim (the heading its cast will take) and draws a straight line from `lineStart`
// along its forward axis, stopping at the first point near something on `CollidableLayers`
// (an obstacle or a character; the ground under the line never counts).
// Sits on a child of the character; runs in LateUpdate on the main thread.
#pragma once

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Collider;
class LineRenderer;
class Object;
}  // namespace engine

namespace game {

class ThirdPersonController;

class DrawProjection : public engine::Component {
 public:
  // Scene configuration.
  /// Points shown with nothing in the way; also the farthest the walk looks, in units.
  int numPoints = 70;
  /// Spacing of the points along the line, in units.
  float timeBetweenPoints = 0.1f;
  /// Start and direction (its forward axis) of the line; this object when unset.
  engine::Ref<engine::Object> lineStart;
  /// What stops the line (the character's own colliders and the ground never do).
  engine::LayerMask CollidableLayers = 1;
  /// A point this close to something collidable ends the line.
  float stopDistance = 2;

  // Run-time state.
  engine::Ref<engine::LineRenderer> lineRenderer;
  engine::Ref<ThirdPersonController> thirdPersonController;
  engine::Ref<engine::Object> _mainCamera;

  // Engine callbacks.
  void Start() override;
  void LateUpdate() override;

 private:
  /// Whether anything that stops the line lies within `radius` of `point`.
  bool NearObstacle(const engine::Vec3& point, float radius);
  void SetTargetting(bool on);

  std::vector<engine::Vec3> mPoints;
  std::vector<engine::Collider*> mNear;
};

}  // namespace game
