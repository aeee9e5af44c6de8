// Private to engine/physics: the Bullet side of colliders and of the world. Nothing outside this
// folder includes it, so no Bullet type reaches another module.
#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/heightfield.h"
#include "engine/physics/physics_world.h"

#include <btBulletCollisionCommon.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace engine {

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

/// One collider's presence in the world. The Bullet object's user pointer is the collider.
struct ColliderBody {
  Collider* owner = nullptr;
  btCollisionObject object;
  std::unique_ptr<btCollisionShape> shape;
  /// The solid as last synced, in world space; exact queries read this (for a terrain, `field`
  /// below, not desc.field, which is the Terrain's own grid and only compared).
  ShapeDesc desc;
  std::uint64_t transformVersion = 0;
  /// Terrain colliders keep their own copy of the grid, so the shape never points into a
  /// component that may go first.
  std::unique_ptr<Heightfield> field;
  /// Character controllers: the capsule grown by the skin width, swept through the world.
  std::unique_ptr<btConvexShape> sweepShape;
  float sweepRadius = 0;
  float sweepHalfSegment = 0;
};

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};

  struct PairKey {
    std::uint64_t a, b;  // collider ids, a < b
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
  };
  struct Pair {
    PairKey key;
    Ref<Collider> first, second;
  };
  std::vector<Pair> triggerPairs;  // overlapping at the last step, sorted by key
  std::vector<ColliderBody*> terrains;
  /// Scratch for one character controller move: the colliders near it (moves do not nest; hit
  /// callbacks run after the move is done).
  std::vector<btCollisionObject*> nearby;
};

/// Whether `c` is reported by a query with these settings.
inline bool PassesQuery(const Collider& c, LayerMask mask, bool hitTriggers) {
  if ((mask & (1u << static_cast<unsigned>(c.object().layer & 31))) == 0) return false;
  return hitTriggers || !c.isTrigger;
}

/// The collider behind a Bullet object.
inline Collider* ColliderOf(const btCollisionObject* o) {
  return o ? static_cast<Collider*>(o->getUserPointer()) : nullptr;
}

/// Exact ray test against one synced body; false for a miss or an origin inside it.
bool RayBody(const ColliderBody& body, const Vec3& origin, const Vec3& dir, float maxT,
             geom::RayContact& out);
/// Exact sphere overlap against one synced body (touching counts).
bool SphereBody(const ColliderBody& body, const Vec3& center, float radius);

}  // namespace engine
