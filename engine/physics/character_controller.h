// CharacterController: an upright capsule moved only by Move(displacement), colliding and sliding
// along colliders, other controllers and terrain; it climbs steps up to `stepOffset` and slopes
// up to `slopeLimit`, keeps `skinWidth` from surfaces, never tunnels or sinks into the terrain,
// and is itself a collider. Main-thread only; OnControllerColliderHit reaches the object's
// components before Move returns.
#pragma once

#include "engine/physics/collider.h"

#include <vector>

namespace engine {

class CharacterController;

/// What the last Move touched, as bits.
enum CollisionFlags : unsigned {
  CollisionNone = 0,
  /// Something beside the capsule, or a slope too steep to stand on.
  CollisionSides = 1,
  /// Something above it.
  CollisionAbove = 2,
  /// Ground it can stand on.
  CollisionBelow = 4,
};

/// One collider touched during a Move; the pointers are valid during the callback.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;
  /// World-space contact point and the surface normal there (pointing at the controller).
  Vec3 point{0};
  Vec3 normal{0};
  /// Direction and length of the part of the move that ran into it.
  Vec3 moveDirection{0};
  float moveLength = 0;

  Object& object() const;
  Transform& transform() const;
};

class CharacterController : public Collider {
 public:
  CharacterController() = default;
  CharacterController(float r, float h) : radius(r), height(h) {}

  /// Capsule size; `height` includes both caps. Upright whatever the rotation; the largest of
  /// the scale's x and z grows the radius, y the height.
  float radius = 0.5f;
  float height = 2;
  /// Degrees from horizontal up to which a surface is ground to stand and walk on.
  float slopeLimit = 45;
  /// Height of a ledge it steps onto while walking on ground.
  float stepOffset = 0.3f;
  /// Gap it keeps from every surface.
  float skinWidth = 0.08f;
  /// A Move shorter than this does nothing.
  float minMoveDistance = 0.001f;
  /// When false, other controllers pass through this one.
  bool detectCollisions = true;

  /// Moves by `motion` (world units), sliding along what it meets; returns what it touched.
  /// A disabled or inactive controller does not move and returns CollisionNone.
  unsigned Move(const Vec3& motion);

  /// Whether the last Move ended on ground.
  bool isGrounded() const { return mGrounded; }
  /// What the last Move touched.
  unsigned collisionFlags() const { return mFlags; }
  /// The distance the last Move actually covered, divided by that frame's (or fixed step's)
  /// delta time.
  Vec3 velocity() const { return mVelocity; }

  ColliderShape shape() const override { return ColliderShape::Capsule; }
  void Describe(ShapeDesc& out) const override;

 private:
  bool mGrounded = false;
  unsigned mFlags = CollisionNone;
  Vec3 mVelocity{0};
  std::vector<ControllerColliderHit> mHits;  // this Move's contacts, one per collider
};

}  // namespace engine
