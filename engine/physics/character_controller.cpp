// A Move runs PhysX-style passes on the capsule centre: recover from overlaps, up (the motion's
// rise plus the step offset when walking on ground), side (collide and slide), down (the motion's
// fall plus the step taken). Convex colliders are met by sweeping the capsule grown by the skin
// width through Bullet, so nothing is tunnelled through; terrain is met by exact sphere-on-grid
// tests of the bottom cap, in pieces no longer than the radius, which is several times cheaper
// than sweeping against the grid's triangles and cannot sink because the grid knows where up is.
#include "engine/physics/character_controller.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/portable_math.h"
#include "engine/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr int kMaxSlides = 4;
constexpr int kMaxPieces = 256;
constexpr int kMaxRecover = 4;
constexpr int kMaxDownSlides = 3;
// Distance kept back from a swept hit, so the next sweep does not start inside the surface.
constexpr float kBackoff = 1e-4f;
constexpr float kTiny = 1e-6f;

struct Contact {
  bool hit = false;
  float travel = 0;  // how far the move may go
  Vec3 normal{0, 1, 0};
  Vec3 point{0};
  Collider* collider = nullptr;
};

Vec3 Horizontal(const Vec3& v) { return {v.x, 0, v.z}; }

class Mover {
 public:
  Mover(PhysicsWorld& world, CharacterController& self, ColliderBody& body,
        std::vector<ControllerColliderHit>& hits, const Vec3& start)
      : pos(start),
        mWorld(world),
        mImpl(world.impl()),
        mSelf(self),
        mBody(body),
        mHits(hits),
        mNearby(world.impl().nearby) {
    mRadius = body.desc.radius;
    mSkin = std::max(0.0f, self.skinWidth);
    mSweepRadius = mRadius + mSkin;
    mHalf = body.desc.halfSegment;
    mCosSlope = Cos(glm::radians(std::clamp(self.slopeLimit, 0.0f, 90.0f)));
  }

  Vec3 pos;  // capsule centre
  unsigned flags = CollisionNone;

  /// Marks where the feet are as the move starts (after recovering from overlaps).
  void BeginMove(float stepOffset) {
    mFootY = pos.y - mHalf - mRadius;
    mStep = stepOffset;
  }

  float UpPass(float up) {
    if (up <= kTiny) return 0;
    const Contact c = Sweep({0, up, 0});
    const float moved = c.hit ? c.travel : up;
    pos.y += moved;
    if (c.hit) AddHit(c, {0, 1, 0}, up);
    return moved;
  }

  /// Collide and slide along `remaining`.
  void SidePass(Vec3 remaining) {
    // Terrain is checked at the end of each piece, so pieces stay shorter than the radius.
    const float pieceLength = mImpl.terrains.empty() ? kInfinity : std::max(mRadius, 0.05f);
    int slides = 0;
    for (int piece = 0; piece < kMaxPieces && slides < kMaxSlides; ++piece) {
      const float len = glm::length(remaining);
      if (len < kTiny) break;
      const Vec3 step = remaining * std::min(1.0f, pieceLength / len);
      const float stepLen = glm::length(step);
      const Vec3 dir = step / stepLen;
      const Contact c = Sweep(step);
      const Vec3 from = pos;
      const Vec3 planned = dir * (c.hit ? c.travel : stepLen);
      Vec3 to = pos + planned;
      Contact ground;
      float travelled = 1;
      const bool steep = TerrainAlong(from, to, ground, travelled);
      pos = to;
      // A lift over the terrain is not motion spent; only the part of the piece covered is.
      remaining -= planned * travelled;
      if (steep) {
        ++slides;
        flags |= CollisionSides;
        AddHit(ground, dir, stepLen);
        remaining = Clip(remaining, WallNormal(ground.normal));
        continue;
      }
      if (!c.hit) continue;
      ++slides;
      AddHit(c, dir, stepLen);
      if (Walkable(c.normal)) {
        remaining = Clip(remaining, c.normal);  // up the slope
      } else {
        flags |= CollisionSides;
        remaining = Clip(remaining, WallNormal(c.normal));
      }
    }
  }

  void DownPass(float down) {
    for (int i = 0; i < kMaxDownSlides && down > kTiny; ++i) {
      const Contact swept = Sweep({0, -down, 0});
      Contact ground;
      const bool onTerrain = TerrainRest(Bottom(), mSweepRadius, ground);
      const float toTerrain = onTerrain ? Bottom().y - ground.travel : kInfinity;
      Contact c;
      if (onTerrain && toTerrain <= (swept.hit ? swept.travel : down)) {
        c = ground;
        c.travel = toTerrain;  // negative when already within the skin: lifts
      } else if (swept.hit) {
        c = swept;
      } else {
        pos.y -= down;
        return;
      }
      pos.y -= c.travel;
      AddHit(c, {0, -1, 0}, down);
      if (Walkable(c.normal) || OnWalkableFace(c)) {
        flags |= CollisionBelow;
        return;
      }
      // Too steep to stand on: what is left of the fall runs down along the surface.
      flags |= CollisionSides;
      const float left = std::max(0.0f, down - std::max(c.travel, 0.0f));
      const Vec3 along = Clip({0, -left, 0}, c.normal);
      SidePass(Horizontal(along));
      down = -along.y;
    }
  }

  /// Collects the colliders near enough to matter for this move, so that every sweep and
  /// contact test after it looks at those alone (usually none) instead of walking the broadphase.
  void GatherNearby(float reach) {
    struct Callback : btBroadphaseAabbCallback {
      const Mover* mover;
      std::vector<btCollisionObject*>* out;
      bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const Collider* c = ColliderOf(o);
        if (c != nullptr && c->shape() != ColliderShape::Heightfield && mover->Blocks(c))
          out->push_back(o);
        return true;
      }
    } cb;
    mNearby.clear();
    cb.mover = this;
    cb.out = &mNearby;
    const Vec3 e{reach, reach + mHalf, reach};
    mImpl.broadphase.aabbTest(ToBt(pos - e), ToBt(pos + e), cb);
  }

  /// Pushes the capsule out of whatever it overlaps (something moved into it, or it was placed
  /// there). Terrain needs no step of its own: every pass lifts the capsule out of the ground.
  void Recover() {
    for (int i = 0; i < kMaxRecover && !mNearby.empty(); ++i) {
      Vec3 push{0};
      float deepest = 0;
      Penetrations([&](const Vec3& n, float depth) {
        if (depth > deepest) {
          deepest = depth;
          push = n * depth;
        }
      });
      if (deepest <= 1e-4f) break;
      pos += push;
    }
  }

  /// The last guard: the bottom cap never ends below the terrain surface.
  void KeepAboveTerrain() {
    Contact ground;
    if (TerrainRest(Bottom(), mSweepRadius, ground) &&
        Bottom().y < ground.travel - mSkin - kBackoff) {
      pos.y += ground.travel - Bottom().y;
    }
  }

 private:
  Vec3 Bottom() const { return pos - Vec3{0, mHalf, 0}; }
  bool Walkable(const Vec3& n) const { return n.y >= mCosSlope - 1e-5f; }

  static Vec3 WallNormal(const Vec3& n) {
    const Vec3 h = Horizontal(n);
    const float len = glm::length(h);
    return len > 1e-5f ? h / len : n;
  }
  /// Removes the part of `v` that runs into a surface with normal `n`.
  static Vec3 Clip(const Vec3& v, const Vec3& n) {
    const float into = glm::dot(v, n);
    return into < 0 ? v - n * into : v;
  }

  /// Resting on an edge gives a tilted contact normal even when the face beyond the edge is
  /// flat (the top of a ledge being stepped onto): look at the face just past the contact.
  /// Only an edge no higher than a step above where the feet started counts, or a character could
  /// climb a wall one step at a time.
  bool OnWalkableFace(const Contact& c) const {
    if (c.collider == nullptr || c.collider->body() == nullptr) return false;
    if (c.point.y > mFootY + mStep + 1e-3f) return false;
    const Vec3 h = Horizontal(c.normal);
    if (glm::length(h) < 1e-5f) return false;
    const Vec3 from = c.point - glm::normalize(h) * 0.01f + Vec3{0, 0.05f, 0};
    geom::RayContact face;
    return RayBody(*c.collider->body(), from, {0, -1, 0}, 0.1f, face) && Walkable(face.normal);
  }

  /// Whether `o`'s broadphase box meets [lo, hi].
  static bool Overlaps(const btCollisionObject* o, const Vec3& lo, const Vec3& hi) {
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    return p->m_aabbMin.x() <= hi.x && p->m_aabbMax.x() >= lo.x && p->m_aabbMin.y() <= hi.y &&
           p->m_aabbMax.y() >= lo.y && p->m_aabbMin.z() <= hi.z && p->m_aabbMax.z() >= lo.z;
  }

  bool Blocks(const Collider* other) const {
    if (other == nullptr || other == &mSelf || other->body() == nullptr || other->isTrigger)
      return false;
    if (auto* cc = dynamic_cast<const CharacterController*>(other); cc && !cc->detectCollisions)
      return false;
    return mWorld.CanInteract(mSelf, *other);
  }

  Contact Sweep(const Vec3& delta) {
    Contact out;
    const float len = glm::length(delta);
    if (len < kTiny) return out;
    const Vec3 dir = delta / len;

    if (mNearby.empty()) return out;
    struct Callback : btCollisionWorld::ConvexResultCallback {
      Vec3 dir;
      Contact* out;
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool worldNormal) override {
        const btVector3 nb = worldNormal ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                               r.m_hitNormalLocal;
        const Vec3 n = glm::normalize(FromBt(nb));
        // Touching something it is moving away from or along is not a hit.
        if (glm::dot(n, dir) > -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction < m_closestHitFraction || !out->hit) {
          m_closestHitFraction = r.m_hitFraction;
          out->hit = true;
          out->travel = r.m_hitFraction;  // a fraction until the caller scales it
          out->normal = n;
          out->point = FromBt(r.m_hitPointLocal);
          out->collider = ColliderOf(r.m_hitCollisionObject);
        }
        return m_closestHitFraction;
      }
    } cb;
    cb.dir = dir;
    cb.out = &out;
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBt(pos));
    to.setOrigin(ToBt(pos + delta));
    const Vec3 grow{mSweepRadius, mHalf + mSweepRadius, mSweepRadius};
    const Vec3 lo = glm::min(pos, pos + delta) - grow, hi = glm::max(pos, pos + delta) + grow;
    for (btCollisionObject* o : mNearby) {
      if (!Overlaps(o, lo, hi)) continue;
      btCollisionWorld::objectQuerySingle(mBody.sweepShape.get(), from, to, o,
                                          o->getCollisionShape(), o->getWorldTransform(), cb, 0);
    }
    if (out.hit) out.travel = std::max(0.0f, out.travel * len - kBackoff);
    return out;
  }

  /// The terrain rest of a sphere of `radius` centred at `bottom`: `travel` holds the highest
  /// centre height, `normal` the contact normal. False when no terrain is under it.
  bool TerrainRest(const Vec3& bottom, float radius, Contact& out) const {
    // The passes ask again and again about the same spot; the rest depends on x, z, radius only.
    if (mMemo.valid && mMemo.x == bottom.x && mMemo.z == bottom.z && mMemo.radius == radius) {
      if (mMemo.found) out = mMemo.contact;
      return mMemo.found;
    }
    bool found = false;
    Contact best;
    for (ColliderBody* t : mImpl.terrains) {
      if (!t->field || !Blocks(t->owner)) continue;
      const Vec3 o = t->desc.position;
      float y;
      Vec3 n;
      if (!t->field->SphereRest(bottom.x - o.x, bottom.z - o.z, radius, y, n)) continue;
      y += o.y;
      if (!found || y > best.travel) {
        found = true;
        best.hit = true;
        best.travel = y;
        best.normal = n;
        best.collider = t->owner;
        best.point = Vec3{bottom.x, y, bottom.z} - n * radius;
      }
    }
    mMemo = {true, bottom.x, bottom.z, radius, found, best};
    if (found) out = best;
    return found;
  }

  /// Moving the centre from `from` to `to` (updated): lifts it over walkable terrain, or stops
  /// it where the terrain turns too steep and returns true with that contact in `out` and the
  /// fraction of the way it got in `travelled`.
  bool TerrainAlong(const Vec3& from, Vec3& to, Contact& out, float& travelled) {
    const Vec3 offset{0, mHalf, 0};
    Contact rest;
    if (!TerrainRest(to - offset, mSweepRadius, rest) || (to - offset).y >= rest.travel - kTiny)
      return false;
    if (Walkable(rest.normal)) {
      to.y += rest.travel - (to - offset).y;
      return false;
    }
    // Find where along the piece the grown cap first meets the steep part.
    float lo = 0, hi = 1;
    Contact at = rest;
    for (int i = 0; i < 10; ++i) {
      const float mid = 0.5f * (lo + hi);
      const Vec3 p = glm::mix(from, to, mid) - offset;
      Contact c;
      if (TerrainRest(p, mSweepRadius, c) && p.y < c.travel - kTiny) {
        hi = mid;
        at = c;
      } else {
        lo = mid;
      }
    }
    to = glm::mix(from, to, lo);
    travelled = lo;
    Contact c;
    if (TerrainRest(to - offset, mSweepRadius, c) && (to - offset).y < c.travel) {
      to.y += c.travel - (to - offset).y;  // already inside at the start: stand on it
    }
    out = at;
    return true;
  }

  template <class F>
  void Penetrations(F&& f) {
    struct Callback : btCollisionWorld::ContactResultCallback {
      const btCollisionObject* probe;
      F* f;
      btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                               const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() >= 0) return 0;
        // The normal points from the second object to the first; make it push the probe out.
        Vec3 n = FromBt(cp.m_normalWorldOnB);
        if (a->getCollisionObject() != probe) n = -n;
        (*f)(n, -cp.getDistance());
        return 0;
      }
    } cb;
    btCollisionObject probe;
    probe.setCollisionShape(mBody.shape.get());
    btTransform t;
    t.setIdentity();
    t.setOrigin(ToBt(pos));
    probe.setWorldTransform(t);
    cb.probe = &probe;
    cb.f = &f;
    const Vec3 grow{mRadius, mHalf + mRadius, mRadius};
    for (btCollisionObject* o : mNearby) {
      if (Overlaps(o, pos - grow, pos + grow)) mImpl.world.contactPairTest(&probe, o, cb);
    }
  }

  void AddHit(const Contact& c, const Vec3& dir, float length) {
    if (c.collider == nullptr) return;
    for (const auto& h : mHits) {
      if (h.collider == c.collider) return;
    }
    ControllerColliderHit hit;
    hit.controller = &mSelf;
    hit.collider = c.collider;
    hit.point = c.point;
    hit.normal = c.normal;
    hit.moveDirection = dir;
    hit.moveLength = length;
    mHits.push_back(hit);
  }

  PhysicsWorld& mWorld;
  PhysicsWorld::Impl& mImpl;
  CharacterController& mSelf;
  ColliderBody& mBody;
  std::vector<ControllerColliderHit>& mHits;
  float mRadius = 0, mSkin = 0, mSweepRadius = 0, mHalf = 0, mCosSlope = 0;
  float mFootY = 0, mStep = 0;
  std::vector<btCollisionObject*>& mNearby;
  struct Memo {
    bool valid = false;
    float x = 0, z = 0, radius = 0;
    bool found = false;
    Contact contact;
  };
  mutable Memo mMemo;
};

}  // namespace

Object& ControllerColliderHit::object() const { return collider->object(); }
Transform& ControllerColliderHit::transform() const { return collider->transform(); }

void CharacterController::Describe(ShapeDesc& out) const {
  const Transform& t = transform();
  const Vec3 s = glm::abs(t.lossyScale());
  out.kind = ColliderShape::Capsule;
  out.position = t.TransformPoint(center);
  out.rotation = kIdentity;  // always upright
  out.axis = 1;
  out.radius = std::abs(radius) * std::max(s.x, s.z);
  out.halfSegment = std::max(0.0f, std::abs(height) * s.y * 0.5f - out.radius);
}

unsigned CharacterController::Move(const Vec3& motion) {
  if (!isActiveAndEnabled() || body() == nullptr) return CollisionNone;
  Engine& engine = object().engine();
  auto& world = engine.System<PhysicsWorld>();
  const float dt = engine.time().deltaTime();
  if (glm::length(motion) < minMoveDistance) {
    mVelocity = Vec3{0};
    return CollisionNone;
  }
  world.Sync(*this);
  ColliderBody& b = *body();
  const float sweepRadius = b.desc.radius + std::max(0.0f, skinWidth);
  if (!b.sweepShape || b.sweepRadius != sweepRadius || b.sweepHalfSegment != b.desc.halfSegment) {
    b.sweepShape = std::make_unique<btCapsuleShape>(sweepRadius, 2 * b.desc.halfSegment);
    b.sweepRadius = sweepRadius;
    b.sweepHalfSegment = b.desc.halfSegment;
  }

  const Vec3 start = b.desc.position;
  const Vec3 offset = start - transform().position();
  mHits.clear();
  Mover m(world, *this, b, mHits, start);
  const Vec3 side = Horizontal(motion);
  const bool walking = mGrounded && glm::length(side) > kTiny;
  const float step = walking ? std::clamp(stepOffset, 0.0f, std::abs(height)) : 0.0f;
  // Nothing this move can reach lies farther than the motion, the step, a push out of an
  // overlap (at most the radius) and the skin.
  m.GatherNearby(glm::length(motion) + step + 2 * b.desc.radius + skinWidth + 0.05f);
  m.Recover();

  const float rise = std::max(motion.y, 0.0f);
  m.BeginMove(std::clamp(stepOffset, 0.0f, std::abs(height)));
  const float lifted = m.UpPass(step + rise);
  if (motion.y > 0 && lifted < step + rise - kTiny) m.flags |= CollisionAbove;
  m.SidePass(side);
  m.DownPass(std::min(step, lifted) + std::max(-motion.y, 0.0f));
  m.KeepAboveTerrain();

  transform().SetPosition(m.pos - offset);
  world.Sync(*this);
  mFlags = m.flags;
  mGrounded = (m.flags & CollisionBelow) != 0;
  mVelocity = dt > 0 ? (m.pos - start) / dt : Vec3{0};

  if (!mHits.empty()) {
    // A handler may move this controller again; deliver from a copy of this move's hits.
    auto hits = std::move(mHits);
    mHits.clear();
    const Ref<Component> self(this);
    std::vector<Ref<Component>> targets;
    for (const auto& c : object().components()) targets.emplace_back(c.get());
    for (const auto& hit : hits) {
      const Ref<Collider> other(hit.collider);
      for (auto& r : targets) {
        Component* c = r.get();
        if (!self || !other || c == nullptr || !c->isActiveAndEnabled()) continue;
        engine.SafeCall(*c, "OnControllerColliderHit", [&] { c->OnControllerColliderHit(hit); });
      }
    }
    if (self && mHits.empty()) {
      hits.clear();
      mHits = std::move(hits);
    }
  }
  return mFlags;
}

}  // namespace engine
