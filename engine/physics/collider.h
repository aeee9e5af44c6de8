// Colliders: the shapes objects have in the collision world. A collider joins the engine's
// PhysicsWorld when it becomes active and enabled and leaves it when disabled or destroyed. Its
// pose follows the object's transform at every fixed step (and on PhysicsWorld::SyncTransforms);
// queries see the pose of the last sync. The object's `layer` is the collider's physics layer.
// Main-thread only. Shape fields are read at each sync; changing them is allowed at any time.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <cstdint>
#include <memory>

namespace engine {

struct ColliderBody;
struct ShapeDesc;
class Heightfield;
class PhysicsWorld;

/// An axis-aligned box in world space.
struct Bounds {
  Vec3 center{0};
  /// Half the size along each axis.
  Vec3 extents{0};

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool Contains(const Vec3& p) const {
    return glm::all(glm::lessThanEqual(glm::abs(p - center), extents));
  }
  /// The point of the box nearest to `p`; `p` itself when inside.
  Vec3 ClosestPoint(const Vec3& p) const { return glm::clamp(p, min(), max()); }
};

enum class ColliderShape { Box, Sphere, Capsule, Heightfield };

/// Base of every collider kind; not made directly.
class Collider : public Component {
 public:
  ~Collider() override;

  /// A trigger reports overlaps (OnTriggerEnter/Stay/Exit) but stops nothing: controllers move
  /// through it and particles ignore it.
  bool isTrigger = false;
  /// Offset of the shape's centre from the object's origin, in local units.
  Vec3 center{0};

  virtual ColliderShape shape() const = 0;
  /// World-space bounding box of the shape at the object's current pose.
  Bounds bounds() const;
  /// The point of bounds() nearest to `position` (the position itself when inside).
  Vec3 ClosestPointOnBounds(const Vec3& position) const { return bounds().ClosestPoint(position); }
  /// True while the collider is part of a collision world.
  bool inWorld() const { return mBody != nullptr; }
  /// Engine-internal: the collision world's side of this collider, null while outside it.
  ColliderBody* body() const { return mBody.get(); }
  /// Engine-internal: order in which colliders joined the world.
  std::uint64_t id() const { return mId; }

  /// The shape in world space at the object's current pose (for the world and the renderer).
  virtual void Describe(ShapeDesc& out) const = 0;

 protected:
  Collider();
  void OnEnable() final;
  void OnDisable() final;

 private:
  friend class PhysicsWorld;
  std::unique_ptr<ColliderBody> mBody;  // the collision world's side; null while outside it
  std::uint64_t mId = 0;                // stable order for pair bookkeeping
};

/// A box; `size` is its full extent along each local axis before the transform's scale.
class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  explicit BoxCollider(const Vec3& s) : size(s) {}
  Vec3 size{1, 1, 1};
  ColliderShape shape() const override { return ColliderShape::Box; }
  void Describe(ShapeDesc& out) const override;
};

/// A sphere; the radius grows with the largest axis of the transform's scale.
class SphereCollider : public Collider {
 public:
  SphereCollider() = default;
  explicit SphereCollider(float r) : radius(r) {}
  float radius = 0.5f;
  ColliderShape shape() const override { return ColliderShape::Sphere; }
  void Describe(ShapeDesc& out) const override;
};

/// A capsule along local axis `direction` (0 x, 1 y, 2 z); `height` includes both caps.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() = default;
  CapsuleCollider(float r, float h) : radius(r), height(h) {}
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
  ColliderShape shape() const override { return ColliderShape::Capsule; }
  void Describe(ShapeDesc& out) const override;
};

/// A collider kind in world space: what the collision world builds and the renderer can draw.
struct ShapeDesc {
  ColliderShape kind = ColliderShape::Box;
  /// Centre of the solid (for a heightfield: its grid corner) and its rotation.
  Vec3 position{0};
  Quat rotation = kIdentity;
  /// Box half extents, scaled.
  Vec3 halfExtents{0.5f};
  /// Sphere and capsule radius, scaled.
  float radius = 0.5f;
  /// Capsule: half the distance between the cap centres, along `axis` of `rotation`.
  float halfSegment = 0;
  int axis = 1;
  /// Heightfield: the terrain collider's grid, and a counter that changes when its heights do.
  const Heightfield* field = nullptr;
  std::uint64_t fieldVersion = 0;

  /// Capsule cap centres in world space.
  Vec3 SegmentA() const;
  Vec3 SegmentB() const;
};

}  // namespace engine
