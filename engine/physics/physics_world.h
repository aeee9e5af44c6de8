// The collision world (collision only, no dynamics) over Bullet's broadphase with exact shape
// tests of our own. Each fixed step it syncs moved colliders, finds trigger overlaps and then
// delivers OnTriggerEnter/Stay/Exit to both objects' components, never while Bullet iterates.
// Queries see the last sync (SyncTransforms() or autoSyncTransforms); an object and its
// descendants never collide or trigger each other. Main-thread only.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/physics/collider.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace engine {

/// Whether a query reports trigger colliders; UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

/// Every layer but "Ignore Raycast" (2).
inline constexpr LayerMask kDefaultRaycastLayers = ~(1u << 2);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct RaycastHit {
  Collider* collider = nullptr;
  /// World-space point and outward surface normal where the ray met the collider.
  Vec3 point{0};
  Vec3 normal{0};
  /// From the ray's origin to `point`.
  float distance = 0;

  Object& object() const { return collider->object(); }
  Transform& transform() const { return collider->transform(); }
};

class PhysicsWorld : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The sync, trigger pass and trigger callbacks of one fixed step.
  void FixedStep(float dt) override;
  int order() const override { return 0; }

  /// Layer collision matrix (symmetric; every pair collides at first). It decides which trigger
  /// pairs report and what character controllers are stopped by; queries use their own masks.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  /// The layers that `layer` collides with.
  LayerMask CollisionMask(int layer) const { return mMatrix.at(static_cast<std::size_t>(layer)); }

  /// Default for queries given QueryTriggerInteraction::UseGlobal.
  bool queriesHitTriggers = true;
  /// When set, every query syncs moved transforms first (costs a pass over the colliders).
  bool autoSyncTransforms = false;

  /// Brings every collider whose transform or shape changed up to date now.
  void SyncTransforms();

  /// The closest collider on `mask` along the ray within `maxDistance`. `direction` need not be
  /// unit length (zero misses). Colliders containing the origin are not hit.
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
               RaycastHit& outHit,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
               LayerMask mask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Whether any collider on `mask` overlaps the sphere (touching counts).
  bool CheckSphere(const Vec3& center, float radius, LayerMask mask = kDefaultRaycastLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Every collider on `mask` overlapping the sphere, in the order they joined the world.
  std::vector<Collider*> OverlapSphere(
      const Vec3& center, float radius, LayerMask mask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Same, into `results` (cleared first) so a hot path can reuse one buffer; returns the count.
  int OverlapSphere(const Vec3& center, float radius, std::vector<Collider*>& results,
                    LayerMask mask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  /// Colliders in the world, in the order they joined (for drawing and debugging).
  const std::vector<Collider*>& colliders() const { return mColliders; }

  // Used by Collider and CharacterController; not for game code.
  void Add(Collider& c);
  void Remove(Collider& c);
  /// Brings one collider's body up to date with its transform and shape now.
  void Sync(Collider& c);
  struct Impl;
  Impl& impl() { return *mImpl; }
  Engine& engine() const { return *mEngine; }
  /// Whether `a` and `b` may touch: not the same object, neither an ancestor of the other, and
  /// their layers collide.
  bool CanInteract(const Collider& a, const Collider& b) const;

 private:
  void DeliverTriggers();

  Engine* mEngine;
  std::unique_ptr<Impl> mImpl;
  std::vector<Collider*> mColliders;
  std::array<LayerMask, 32> mMatrix;
  std::uint64_t mNextId = 1;
  bool mLocked = false;  // set while Bullet iterates: adding or removing then is a bug
};

/// Static helpers over the running engine's PhysicsWorld, for game code.
class Physics {
 public:
  static PhysicsWorld& world();
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
                      RaycastHit& outHit,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return world().Raycast(origin, direction, maxDistance, mask, outHit, triggers);
  }
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                      LayerMask mask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return world().Raycast(origin, direction, maxDistance, mask, triggers);
  }
  static bool CheckSphere(const Vec3& center, float radius, LayerMask mask = kDefaultRaycastLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return world().CheckSphere(center, radius, mask, triggers);
  }
  static std::vector<Collider*> OverlapSphere(
      const Vec3& center, float radius, LayerMask mask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return world().OverlapSphere(center, radius, mask, triggers);
  }
  static void SyncTransforms() { world().SyncTransforms(); }
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true) {
    world().IgnoreLayerCollision(layerA, layerB, ignore);
  }
};

}  // namespace engine
