// [SECTION] Exact shape tests   [SECTION] Bodies and sync   [SECTION] Queries
// [SECTION] Trigger pass
#include "engine/physics/physics_world.h"

#include "engine/core/check.h"
#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/physics/physics_internal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

// Bullet needs a finite end point; no arena is this large.
constexpr float kMaxRayLength = 1e5f;
// A trigger pair overlaps when Bullet reports a contact this deep or deeper (touching counts).
constexpr float kTouchDistance = 1e-4f;

// Layers become bit positions in a 32-bit mask, where a shift by a negative amount or by 32 and
// more is undefined.
void CheckLayer(int layer) {
  if (layer < 0 || layer > 31) {
    throw std::out_of_range("physics layer " + std::to_string(layer) + " is outside 0-31");
  }
}

// Turns the per-query setting into a plain yes or no; only UseGlobal consults the world's flag.
bool HitTriggers(const PhysicsWorld& w, QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::UseGlobal ? w.queriesHitTriggers
                                                 : q == QueryTriggerInteraction::Collide;
}

// Position and rotation are left out on purpose: Sync compares them separately, because a move
// needs just a new transform while a difference here rebuilds the Bullet shape. `fieldVersion`
// catches heights edited in place, where the `field` pointer stays the same.
bool SameShape(const ShapeDesc& a, const ShapeDesc& b) {
  return a.kind == b.kind && a.halfExtents == b.halfExtents && a.radius == b.radius &&
         a.halfSegment == b.halfSegment && a.axis == b.axis && a.field == b.field &&
         a.fieldVersion == b.fieldVersion;
}

// For a heightfield this also replaces `body.field`, so it has to run before PoseOf, which reads
// that grid.
std::unique_ptr<btCollisionShape> BuildShape(ColliderBody& body, const ShapeDesc& d) {
  switch (d.kind) {
    case ColliderShape::Box: {
      // Keeps a zero or negative extent from producing a degenerate Bullet shape. The exact
      // queries still use the unclamped `desc`.
      const Vec3 h = glm::max(d.halfExtents, Vec3{1e-4f});
      auto box = std::make_unique<btBoxShape>(ToBt(h));
      // Bullet rounds box edges by the margin; keep it small next to the box.
      box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
      return box;
    }
    case ColliderShape::Sphere:
      return std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
    case ColliderShape::Capsule: {
      const float r = std::max(d.radius, 1e-4f);
      // Bullet's capsule height is the distance between the cap centres, without the caps, so it
      // is the full segment length.
      const float h = 2 * d.halfSegment;
      if (d.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
      if (d.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
      return std::make_unique<btCapsuleShape>(r, h);
    }
    case ColliderShape::Heightfield: {
      body.field = std::make_unique<Heightfield>(d.field ? *d.field : Heightfield{});
      const Heightfield& f = *body.field;
      // A flat grid still needs a box with some height for Bullet's bounds.
      const float lo = f.minHeight();
      const float hi = std::max(f.maxHeight(), lo + 1e-3f);
      // Bullet keeps the pointer to the heights instead of copying them, so `body.field` must stay
      // alive and unmodified for as long as this shape is in use.
      auto shape = std::make_unique<btHeightfieldTerrainShape>(
          f.resolution(), f.resolution(), f.heights().data(), lo, hi, 1, false);
      // Bullet spaces samples one unit apart, so x and z are scaled to the cell size. Heights are
      // already in world units and keep a scale of 1.
      shape->setLocalScaling(btVector3(f.cellSizeX(), 1, f.cellSizeZ()));
      return shape;
    }
  }
  return nullptr;
}

btTransform PoseOf(const ColliderBody& body) {
  btTransform t;
  t.setIdentity();
  const ShapeDesc& d = body.desc;
  if (d.kind == ColliderShape::Heightfield) {
    // Bullet centres a heightfield on its bounding box; put that centre where the grid's is.
    const Heightfield& f = *body.field;
    const float lo = f.minHeight();
    // Must match the range given to the shape in BuildShape, or the surface shifts vertically. A
    // 10 x 10 grid at the origin with heights 0 to 4 is placed at (5, 2, 5).
    const float hi = std::max(f.maxHeight(), lo + 1e-3f);
    t.setOrigin(ToBt(d.position + Vec3{f.size().x * 0.5f, (lo + hi) * 0.5f, f.size().z * 0.5f}));
  } else {
    t.setOrigin(ToBt(d.position));
    t.setRotation(ToBt(d.rotation));
  }
  return t;
}

}  // namespace

// [SECTION] Exact shape tests

bool RayBody(const ColliderBody& body, const Vec3& origin, const Vec3& dir, float maxT,
             geom::RayContact& out) {
  const ShapeDesc& d = body.desc;
  switch (d.kind) {
    case ColliderShape::Box:
      return geom::RayBox(origin, dir, maxT, d.position, d.rotation, d.halfExtents, out);
    case ColliderShape::Sphere:
      return geom::RaySphere(origin, dir, maxT, d.position, d.radius, out);
    case ColliderShape::Capsule:
      return geom::RayCapsule(origin, dir, maxT, d.SegmentA(), d.SegmentB(), d.radius, out);
    case ColliderShape::Heightfield:
      // The grid works in local coordinates with its corner at zero. Shifting the origin is
      // enough, since terrains are never rotated here, so `t` and the normal need no conversion.
      return body.field && body.field->Raycast(origin - d.position, dir, maxT, out);
  }
  return false;
}

// Compares the distance from the sphere's centre to the solid's nearest point, or to its core
// point or segment with the radii added. The slack lets exact touching survive rounding.
bool SphereBody(const ColliderBody& body, const Vec3& center, float radius) {
  const ShapeDesc& d = body.desc;
  const float slack = 1e-6f;
  switch (d.kind) {
    case ColliderShape::Box:
      return glm::length(center - geom::ClosestPointOnBox(center, d.position, d.rotation,
                                                          d.halfExtents)) <= radius + slack;
    case ColliderShape::Sphere:
      return glm::length(center - d.position) <= radius + d.radius + slack;
    case ColliderShape::Capsule:
      return glm::length(center -
                         geom::ClosestPointOnSegment(center, d.SegmentA(), d.SegmentB())) <=
             radius + d.radius + slack;
    case ColliderShape::Heightfield:
      return body.field && body.field->SphereOverlaps(center - d.position, radius);
  }
  return false;
}

// [SECTION] Bodies and sync

PhysicsWorld& Physics::world() { return Engine::current().System<PhysicsWorld>(); }

// Starts with each layer interacting with all the others.
PhysicsWorld::PhysicsWorld(Engine& engine) : mEngine(&engine), mImpl(std::make_unique<Impl>()) {
  mMatrix.fill(kAllLayers);
}

// The loop walks a copy because Remove erases from `mColliders`.
PhysicsWorld::~PhysicsWorld() {
  // Colliders normally leave with their scenes first; detach any that did not.
  for (Collider* c : std::vector<Collider*>(mColliders)) Remove(*c);
}

// Both layers are checked before anything is written, so a throw leaves the matrix unchanged. The
// two rows are kept symmetric: ignoring 3 and 5 clears bit 5 of row 3 and bit 3 of row 5.
// CanInteract can then look up either row. Trigger pairs already overlapping on these layers drop
// out at the next FixedStep.
void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  CheckLayer(layerA);
  CheckLayer(layerB);
  const LayerMask a = 1u << layerA, b = 1u << layerB;
  if (ignore) {
    mMatrix[layerA] &= ~b;
    mMatrix[layerB] &= ~a;
  } else {
    mMatrix[layerA] |= b;
    mMatrix[layerB] |= a;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
  CheckLayer(layerA);
  CheckLayer(layerB);
  return (mMatrix[layerA] & (1u << layerB)) == 0;
}

// Colliders on one object, or on an object and its ancestor, never interact, whatever their
// layers.
bool PhysicsWorld::CanInteract(const Collider& a, const Collider& b) const {
  const Object& oa = a.object();
  const Object& ob = b.object();
  if (&oa == &ob) return false;
  if (oa.transform().IsChildOf(ob.transform()) || ob.transform().IsChildOf(oa.transform()))
    return false;
  // Masking with 31 keeps the shift in range for an unchecked layer value; a layer of 35 is
  // treated as 3.
  return (mMatrix[oa.layer & 31] & (1u << (ob.layer & 31))) != 0;
}

// Joining twice is harmless, as a collider that already has a body returns early. All the pieces
// are built on a local body and handed to the collider at the end, so a terrain without a grid
// leaves it with no body and no id.
void PhysicsWorld::Add(Collider& c) {
  ARCANE_CHECK(!mLocked, "colliders cannot join the physics world while Bullet iterates");
  if (c.mBody) return;
  auto body = std::make_unique<ColliderBody>();
  body->owner = &c;
  c.Describe(body->desc);
  if (body->desc.kind == ColliderShape::Heightfield && body->desc.field == nullptr) {
    Debug::LogError("TerrainCollider on " + c.object().name() +
                    " has no Terrain next to it; it stays out of the collision world");
    return;
  }
  body->shape = BuildShape(*body, body->desc);
  body->object.setCollisionShape(body->shape.get());
  body->object.setWorldTransform(PoseOf(*body));
  // ColliderOf reads this pointer to get from a broadphase proxy back to the collider.
  body->object.setUserPointer(&c);
  body->object.setActivationState(DISABLE_DEACTIVATION);
  body->transformVersion = c.transform().version();
  // Bullet's own group filter lets everything through; layers and triggers are judged later by
  // PassesQuery and CanInteract.
  mImpl->world.addCollisionObject(&body->object, btBroadphaseProxy::AllFilter,
                                  btBroadphaseProxy::AllFilter);
  if (body->desc.kind == ColliderShape::Heightfield) mImpl->terrains.push_back(body.get());
  // Each join takes a fresh, larger id, so sorting by id gives join order. A collider that leaves
  // and rejoins between two steps counts as a new one in the trigger pairs.
  c.mId = mNextId++;
  c.mBody = std::move(body);
  mColliders.push_back(&c);
}

void PhysicsWorld::Remove(Collider& c) {
  ARCANE_CHECK(!mLocked, "colliders cannot leave the physics world while Bullet iterates");
  if (!c.mBody) return;
  // The object has to leave Bullet while it still exists, and the terrain list is searched by the
  // body's address, so the body is destroyed last. Trigger pairs are left alone; the next
  // FixedStep finds them gone and reports the exits to whichever colliders still exist.
  mImpl->world.removeCollisionObject(&c.mBody->object);
  std::erase(mImpl->terrains, c.mBody.get());
  std::erase(mColliders, &c);
  c.mBody.reset();
}

// Brings the Bullet object and `desc` up to date with the component, doing as little as the change
// requires: nothing, a new pose, or a new shape. The collider keeps its id throughout, so resizing
// it does not by itself end a trigger overlap.
void PhysicsWorld::Sync(Collider& c) {
  ColliderBody* body = c.mBody.get();
  if (body == nullptr) return;
  ShapeDesc d;
  c.Describe(d);
  // A terrain collider whose Terrain went first keeps its own copy of the grid.
  if (d.kind == ColliderShape::Heightfield && d.field == nullptr) return;
  // Both comparisons need the old `desc`, so they come before it is overwritten.
  const bool reshape = !SameShape(d, body->desc);
  const bool moved = d.position != body->desc.position || d.rotation != body->desc.rotation;
  body->transformVersion = c.transform().version();
  if (!reshape && !moved) return;
  body->desc = d;
  if (reshape) {
    // A new shape: leave and rejoin so no cached pair data refers to the old one.
    mImpl->world.removeCollisionObject(&body->object);
    // For a terrain this frees the grid the old shape points into, which is why the object has
    // already left the world by now.
    body->shape = BuildShape(*body, d);
    body->object.setCollisionShape(body->shape.get());
    body->object.setWorldTransform(PoseOf(*body));
    mImpl->world.addCollisionObject(&body->object, btBroadphaseProxy::AllFilter,
                                    btBroadphaseProxy::AllFilter);
    return;
  }
  body->object.setWorldTransform(PoseOf(*body));
  // Without this the broadphase would keep finding the collider at its old place.
  mImpl->world.updateSingleAabb(&body->object);
}

void PhysicsWorld::SyncTransforms() {
  for (Collider* c : mColliders) Sync(*c);
}

// [SECTION] Queries

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask mask, RaycastHit& outHit, QueryTriggerInteraction triggers) {
  const float len = glm::length(direction);
  // The negated comparisons also turn away NaN, along with a zero direction that could not be
  // normalised.
  if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
  if (autoSyncTransforms) SyncTransforms();
  // With a unit direction, `t` is the world distance, whatever length the caller passed.
  const Vec3 dir = direction / len;
  const float reach = std::min(maxDistance, kMaxRayLength);

  struct Callback : btBroadphaseRayCallback {
    Vec3 origin, dir;
    LayerMask mask;
    bool triggers;
    float bestT;
    Collider* best = nullptr;
    geom::RayContact contact;
    bool process(const btBroadphaseProxy* proxy) override {
      Collider* c = ColliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      if (c == nullptr || c->body() == nullptr || !PassesQuery(*c, mask, triggers)) return true;
      geom::RayContact rc;
      // `bestT` serves as the maximum distance and shrinks with each hit, so farther colliders
      // fail early. A hit at exactly `bestT` still comes through, which the tie-break below needs.
      if (!RayBody(*c->body(), origin, dir, bestT, rc)) return true;
      // Equal distances go to the lower id, so the result does not depend on the order in which
      // the broadphase visits colliders.
      if (best == nullptr || rc.t < bestT || (rc.t == bestT && c->id() < best->id())) {
        best = c;
        bestT = rc.t;
        contact = rc;
      }
      return true;
    }
  } cb;
  cb.origin = origin;
  cb.dir = dir;
  cb.mask = mask;
  cb.triggers = HitTriggers(*this, triggers);
  cb.bestT = reach;
  for (int i = 0; i < 3; ++i) {
    cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
  }
  cb.m_lambda_max = reach;
  // While this is set, Add and Remove fail their check, which keeps the tree from changing during
  // the walk.
  mLocked = true;
  mImpl->broadphase.rayTest(ToBt(origin), ToBt(origin + dir * reach), cb);
  mLocked = false;
  // On a miss `outHit` keeps whatever the caller had in it.
  if (cb.best == nullptr) return false;
  outHit.collider = cb.best;
  outHit.distance = cb.contact.t;
  outHit.point = origin + dir * cb.contact.t;
  outHit.normal = cb.contact.normal;
  return true;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask mask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return Raycast(origin, direction, maxDistance, mask, hit, triggers);
}

// Gathers candidates by bounding box, keeps those that pass the exact sphere test, and returns
// them sorted by id. `results` is cleared first, even when the radius is rejected, so it never
// holds stale entries. A radius of 0 is valid and tests a point.
int PhysicsWorld::OverlapSphere(const Vec3& center, float radius, std::vector<Collider*>& results,
                                LayerMask mask, QueryTriggerInteraction triggers) {
  results.clear();
  if (!(radius >= 0)) return 0;
  if (autoSyncTransforms) SyncTransforms();
  struct Callback : btBroadphaseAabbCallback {
    Vec3 center;
    float radius;
    LayerMask mask;
    bool triggers;
    std::vector<Collider*>* out;
    bool process(const btBroadphaseProxy* proxy) override {
      Collider* c = ColliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      // Terrains are tested below: their ground is solid underneath, past Bullet's bounds.
      if (c == nullptr || c->body() == nullptr || c->shape() == ColliderShape::Heightfield ||
          !PassesQuery(*c, mask, triggers))
        return true;
      if (SphereBody(*c->body(), center, radius)) out->push_back(c);
      return true;
    }
  } cb;
  cb.center = center;
  cb.radius = radius;
  cb.mask = mask;
  cb.triggers = HitTriggers(*this, triggers);
  cb.out = &results;
  mLocked = true;
  mImpl->broadphase.aabbTest(ToBt(center - Vec3{radius}), ToBt(center + Vec3{radius}), cb);
  mLocked = false;
  // Every terrain is tested directly, however far away, since a sphere deep under the ground
  // overlaps it without touching its bounds.
  for (ColliderBody* t : mImpl->terrains) {
    if (PassesQuery(*t->owner, mask, cb.triggers) && SphereBody(*t, center, radius)) {
      results.push_back(t->owner);
    }
  }
  // Broadphase order depends on the tree's internal layout; sorting makes the result repeatable.
  std::sort(results.begin(), results.end(),
            [](const Collider* a, const Collider* b) { return a->id() < b->id(); });
  return static_cast<int>(results.size());
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                                   QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, out, mask, triggers);
  return out;
}

bool PhysicsWorld::CheckSphere(const Vec3& center, float radius, LayerMask mask,
                               QueryTriggerInteraction triggers) {
  // One overlap is enough, but the broadphase walk is the cost either way.
  thread_local std::vector<Collider*> scratch;
  // The scratch vector keeps its capacity, so repeated checks on a thread rarely allocate.
  return OverlapSphere(center, radius, scratch, mask, triggers) > 0;
}

// [SECTION] Trigger pass

void PhysicsWorld::FixedStep(float /*dt*/) {
  // Runs whatever `autoSyncTransforms` says, so the pass sees current positions.
  SyncTransforms();
  // With no colliders left, pairs from the last step must still go through the pass to be cleared
  // and to report their exits.
  if (mColliders.empty() && mImpl->triggerPairs.empty()) return;

  struct Touch : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      // Bullet's distance is negative when the shapes penetrate, so deeper contacts pass as well.
      if (cp.getDistance() <= kTouchDistance) touching = true;
      return 0;
    }
  };

  std::vector<Impl::Pair> now;
  mLocked = true;
  // Refreshes the pair cache after the sync above. Its pairs merely have overlapping bounds, so
  // contactPairTest decides below.
  mImpl->broadphase.calculateOverlappingPairs(&mImpl->dispatcher);
  btOverlappingPairCache* cache = mImpl->broadphase.getOverlappingPairCache();
  const int n = cache->getNumOverlappingPairs();
  btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
  for (int i = 0; i < n; ++i) {
    auto* oa = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    auto* ob = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    Collider* a = ColliderOf(oa);
    Collider* b = ColliderOf(ob);
    if (a == nullptr || b == nullptr || (!a->isTrigger && !b->isTrigger)) continue;
    if (!CanInteract(*a, *b)) continue;
    Touch touch;
    mImpl->world.contactPairTest(oa, ob, touch);
    if (!touch.touching) continue;
    // Putting the lower id first gives a pair the same key in each step, whichever way round
    // Bullet lists it: 7 and 3 become (3, 7).
    if (a->id() > b->id()) std::swap(a, b);
    now.push_back({{a->id(), b->id()}, Ref<Collider>(a), Ref<Collider>(b)});
  }
  // Unlocked before any callback runs, so a callback may add or remove colliders.
  mLocked = false;
  // The merge below needs both lists in key order; the previous list was sorted the same way when
  // it was stored.
  std::sort(now.begin(), now.end(),
            [](const Impl::Pair& x, const Impl::Pair& y) { return x.key < y.key; });

  auto previous = std::move(mImpl->triggerPairs);
  // A copy, because the merge keeps pointers into `now`. Storing it before the callbacks means the
  // new state is in place whatever they do.
  mImpl->triggerPairs = now;

  enum class Kind { Enter, Stay, Exit };
  auto notify = [this](Collider& self, Collider& other, Kind kind) {
    // Callbacks may add or destroy components, so the list is copied into references first.
    // Components added meanwhile are not called for this event.
    std::vector<Ref<Component>> targets;
    for (const auto& c : self.object().components()) targets.emplace_back(c.get());
    const Ref<Collider> otherRef(other);
    for (auto& r : targets) {
      Component* c = r.get();
      // Checked again before each call, since an earlier callback may have destroyed or disabled
      // this component or destroyed the other collider.
      if (c == nullptr || !c->isActiveAndEnabled() || !otherRef) continue;
      switch (kind) {
        case Kind::Enter:
          mEngine->SafeCall(*c, "OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
          break;
        case Kind::Stay:
          mEngine->SafeCall(*c, "OnTriggerStay", [&] { c->OnTriggerStay(other); });
          break;
        case Kind::Exit:
          mEngine->SafeCall(*c, "OnTriggerExit", [&] { c->OnTriggerExit(other); });
          break;
      }
    }
  };
  auto deliver = [&](const Impl::Pair& p, Kind kind) {
    // Either side may be gone by now (destroyed by an earlier callback): then nothing is said.
    if (Collider* a = p.first.get()) {
      if (Collider* b = p.second.get()) notify(*a, *b, kind);
    }
    // Both references are read again because the first side's callbacks may have destroyed either
    // collider.
    if (Collider* b = p.second.get()) {
      if (Collider* a = p.first.get()) notify(*b, *a, kind);
    }
  };

  // Exits, then enters, then stays, each in pair order, so a test can spell out the sequence.
  std::size_t i = 0, j = 0;
  std::vector<const Impl::Pair*> enters, stays;
  // Merges the two sorted lists. With previous (1,2), (3,4) and now (3,4), (5,6), the pair (1,2)
  // exits, (3,4) stays and (5,6) enters. Exits are delivered at once, while enters and stays wait
  // in their lists until the merge is done, which gives the promised order.
  while (i < previous.size() || j < now.size()) {
    if (j == now.size() || (i < previous.size() && previous[i].key < now[j].key)) {
      deliver(previous[i++], Kind::Exit);
    } else if (i == previous.size() || now[j].key < previous[i].key) {
      enters.push_back(&now[j++]);
    } else {
      stays.push_back(&now[j++]);
      ++i;
    }
  }
  for (const auto* p : enters) deliver(*p, Kind::Enter);
  for (const auto* p : stays) deliver(*p, Kind::Stay);
}

}  // namespace engine
