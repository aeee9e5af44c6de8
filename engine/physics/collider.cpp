/*
 * Turns box, sphere and capsule fields plus the object's transform into a world-space ShapeDesc,
 * from which bounds() derives an axis-aligned box. Describe reads the transform on every call, so
 * bounds() follows the current pose even when the physics world still holds that of its last sync.
 * Enabling a collider adds it to that world and disabling removes it.
 */
#include "engine/physics/collider.h"

#include "engine/core/object.h"
#include "engine/physics/physics_internal.h"

#include <algorithm>

namespace engine {
namespace {

// Mirrored (negative) scales still give positive sizes.
Vec3 AbsScale(const Transform& t) { return glm::abs(t.lossyScale()); }

Vec3 AxisOf(const Quat& rotation, int axis) {
  Vec3 a{0};
  a[std::clamp(axis, 0, 2)] = 1;
  return rotation * a;
}

}  // namespace

Vec3 ShapeDesc::SegmentA() const { return position - AxisOf(rotation, axis) * halfSegment; }
Vec3 ShapeDesc::SegmentB() const { return position + AxisOf(rotation, axis) * halfSegment; }

// Defined here because the unique_ptr member needs ColliderBody to be a complete type.
Collider::Collider() = default;
Collider::~Collider() = default;

void Collider::OnEnable() { object().engine().System<PhysicsWorld>().Add(*this); }

void Collider::OnDisable() {
  if (auto* world = object().engine().FindSystem<PhysicsWorld>()) world->Remove(*this);
}

Bounds Collider::bounds() const {
  ShapeDesc d;
  Describe(d);
  Bounds b;
  switch (d.kind) {
    case ColliderShape::Box: {
      const glm::mat3 r = glm::mat3_cast(d.rotation);
      // Absolute columns sum how far the rotated half extents reach along each world axis: a half
      // extent of 1 on every side, turned 45 degrees about y, gives about 1.41, 1, 1.41.
      const glm::mat3 a(glm::abs(r[0]), glm::abs(r[1]), glm::abs(r[2]));
      b.center = d.position;
      b.extents = a * d.halfExtents;
      break;
    }
    case ColliderShape::Sphere:
      b.center = d.position;
      b.extents = Vec3{d.radius};
      break;
    case ColliderShape::Capsule: {
      const Vec3 lo = glm::min(d.SegmentA(), d.SegmentB()) - Vec3{d.radius};
      const Vec3 hi = glm::max(d.SegmentA(), d.SegmentB()) + Vec3{d.radius};
      b.center = (lo + hi) * 0.5f;
      b.extents = (hi - lo) * 0.5f;
      break;
    }
    case ColliderShape::Heightfield: {
      if (d.field == nullptr) {
        b.center = d.position;
        break;
      }
      // The position is the grid's corner, so the box grows from it; rotation is not applied.
      const Vec3 lo = d.position + Vec3{0, d.field->minHeight(), 0};
      const Vec3 hi = d.position + Vec3{d.field->size().x, d.field->maxHeight(), d.field->size().z};
      b.center = (lo + hi) * 0.5f;
      b.extents = (hi - lo) * 0.5f;
      break;
    }
  }
  return b;
}

void BoxCollider::Describe(ShapeDesc& out) const {
  const Transform& t = transform();
  out.kind = ColliderShape::Box;
  out.position = t.TransformPoint(center);
  out.rotation = t.rotation();
  out.halfExtents = glm::abs(size) * AbsScale(t) * 0.5f;
}

void SphereCollider::Describe(ShapeDesc& out) const {
  const Transform& t = transform();
  const Vec3 s = AbsScale(t);
  out.kind = ColliderShape::Sphere;
  out.position = t.TransformPoint(center);
  out.rotation = t.rotation();
  out.radius = std::abs(radius) * std::max({s.x, s.y, s.z});
}

void CapsuleCollider::Describe(ShapeDesc& out) const {
  const Transform& t = transform();
  const Vec3 s = AbsScale(t);
  const int axis = std::clamp(direction, 0, 2);
  const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  out.kind = ColliderShape::Capsule;
  out.position = t.TransformPoint(center);
  out.rotation = t.rotation();
  out.axis = axis;
  out.radius = std::abs(radius) * across;
  // The caps are part of the height, so the radius comes off: height 2 and radius 0.5 at scale 1
  // leave 0.5. A capsule wider than tall clamps to 0 and becomes a sphere.
  out.halfSegment = std::max(0.0f, std::abs(height) * s[axis] * 0.5f - out.radius);
}

}  // namespace engine
