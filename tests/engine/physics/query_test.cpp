// Ray and sphere queries against a small known scene: a floor, a wall, a ball, an upright pill,
// a trigger zone and a box on the "Ignore Raycast" layer.
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Sends rays and spheres into a fixed scene whose shapes have easily worked out surfaces, then
// compares the colliders, points and normals that come back. The first tests are tables of queries
// that leave the scene alone. The later ones move, disable, relayer or scale an object and check
// when queries notice: a new position waits for a sync, while enabled, active and layer changes
// count at once. The order in which SetUp creates the objects is part of the expected results.
constexpr int kHitable = 8;
constexpr int kWall = 10;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.engine.layers().Define(kHitable, "Hitable");
    world.engine.layers().Define(kWall, "Wall");
    world.Load("Queries", [this](Scene& s) {
      // Creation order matters from here on, since overlap results are compared as ordered lists.
      auto& floor = s.CreateObject("floor");
      floor.transform().SetPosition({0, -0.5f, 0});
      floor.AddComponent<BoxCollider>(Vec3{20, 1, 20});

      auto& wall = s.CreateObject("wall");
      wall.layer = kWall;
      wall.transform().SetPosition({5, 1, 0});
      wall.AddComponent<BoxCollider>(Vec3{1, 2, 10});

      auto& ball = s.CreateObject("ball");
      ball.layer = kHitable;
      ball.transform().SetPosition({0, 1, 5});
      // Kept for the tests that move, disable or relayer the ball.
      ballCollider = &ball.AddComponent<SphereCollider>(1.0f);

      auto& pill = s.CreateObject("pill");
      pill.layer = kHitable;
      pill.transform().SetPosition({-5, 1, 0});
      pill.AddComponent<CapsuleCollider>(0.5f, 2.0f);

      auto& zone = s.CreateObject("zone");
      zone.transform().SetPosition({0, 1, -5});
      zone.AddComponent<SphereCollider>(1.0f).isTrigger = true;

      auto& hidden = s.CreateObject("hidden");
      hidden.layer = 2;  // "Ignore Raycast"
      hidden.transform().SetPosition({0, 1, -10});
      // The default box is 1 unit wide, so its near face is at z = -9.5.
      hidden.AddComponent<BoxCollider>();

      auto& tilted = s.CreateObject("tilted");
      tilted.transform().SetPosition({10, 1, 10});
      // Turned by 45 degrees, the 2 unit box reaches sqrt(2), about 1.41, from its centre along x
      // and z instead of 1.
      tilted.transform().SetRotation(Euler(0, 45, 0));
      tilted.AddComponent<BoxCollider>(Vec3{2, 2, 2});
    });
    physics = &world.engine.System<PhysicsWorld>();
  }

  // Keeps the order of the query's result; sorting here would hide a change in join order.
  std::vector<std::string> Names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->object().name());
    return out;
  }

  TestWorld world;
  PhysicsWorld* physics = nullptr;
  SphereCollider* ballCollider = nullptr;
};

void ExpectNear(const Vec3& a, const Vec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(QueryTest, RaycastsReportTheClosestHitWithPointAndNormal) {
  struct Case {
    const char* name;
    Vec3 origin, dir;
    // In world units, whatever the length of dir.
    float maxDistance;
    LayerMask mask;
    QueryTriggerInteraction triggers;
    const char* hit;  // null: a miss
    Vec3 point, normal;
  };
  const LayerMask all = kAllLayers;
  const LayerMask hitable = 1u << kHitable;
  const auto global = QueryTriggerInteraction::UseGlobal;
  const auto ignore = QueryTriggerInteraction::Ignore;
  // Rays that start inside a shape or on its surface miss it, and so does a ray with no direction.
  // The "trigger ignored" row needs both of its settings: past the zone the same ray would meet
  // the hidden box, which only the default mask leaves out. The rotated box is hit 0.2 beside its
  // corner, where the face is at z = 10.2 - sqrt(2), about 8.79, and the normal is an even mix of
  // x and z.
  const Case cases[] = {
      {"down onto the floor",
       {2, 5, 2},
       {0, -1, 0},
       100,
       all,
       global,
       "floor",
       {2, 0, 2},
       {0, 1, 0}},
      {"into the wall", {0, 1, 0}, {1, 0, 0}, 100, all, global, "wall", {4.5f, 1, 0}, {-1, 0, 0}},
      {"unnormalised direction",
       {0, 1, 0},
       {7, 0, 0},
       100,
       all,
       global,
       "wall",
       {4.5f, 1, 0},
       {-1, 0, 0}},
      {"stops short of the wall", {0, 1, 0}, {1, 0, 0}, 4.4f, all, global, nullptr, {}, {}},
      {"wall masked out", {0, 1, 0}, {1, 0, 0}, 100, hitable, global, nullptr, {}, {}},
      {"ball", {0, 1, 0}, {0, 0, 1}, 100, all, global, "ball", {0, 1, 4}, {0, 0, -1}},
      {"pill side", {0, 1, 0}, {-1, 0, 0}, 100, hitable, global, "pill", {-4.5f, 1, 0}, {1, 0, 0}},
      {"pill cap from above",
       {-5, 5, 0},
       {0, -1, 0},
       100,
       hitable,
       global,
       "pill",
       {-5, 2, 0},
       {0, 1, 0}},
      {"trigger hit by default",
       {0, 1, 0},
       {0, 0, -1},
       100,
       all,
       global,
       "zone",
       {0, 1, -4},
       {0, 0, 1}},
      {"trigger ignored",
       {0, 1, 0},
       {0, 0, -1},
       100,
       kDefaultRaycastLayers,
       ignore,
       nullptr,
       {},
       {}},
      {"origin inside the ball", {0, 1, 5}, {0, 0, 1}, 100, all, global, nullptr, {}, {}},
      {"origin on the floor's top", {3, 0, 3}, {0, -1, 0}, 100, all, global, nullptr, {}, {}},
      {"Ignore Raycast layer needs asking for",
       {0, 1, -7},
       {0, 0, -1},
       100,
       kDefaultRaycastLayers,
       ignore,
       nullptr,
       {},
       {}},
      {"Ignore Raycast layer asked for",
       {0, 1, -7},
       {0, 0, -1},
       100,
       all,
       ignore,
       "hidden",
       {0, 1, -9.5f},
       {0, 0, 1}},
      {"rotated box face",
       {10.2f, 1, 5},
       {0, 0, 1},
       100,
       all,
       global,
       "tilted",
       {10.2f, 1, 10.2f - std::sqrt(2.0f)},
       {std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, 100, all, global, nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    const bool got = physics->Raycast(c.origin, c.dir, c.maxDistance, c.mask, hit, c.triggers);
    // Stops on a mismatch, since hit says nothing useful after a miss and c.hit is null for rows
    // that expect one.
    ASSERT_EQ(got, c.hit != nullptr);
    if (!got) continue;
    EXPECT_EQ(hit.object().name(), c.hit);
    ExpectNear(hit.point, c.point, "point");
    ExpectNear(hit.normal, c.normal, "normal");
    // Measured from the points, not from dir, so the unnormalised row must report 4.5 and not 4.5
    // / 7.
    EXPECT_NEAR(hit.distance, glm::length(c.point - c.origin), 1e-4f);
  }
}

TEST_F(QueryTest, SphereOverlapsListCollidersInJoinOrder) {
  struct Case {
    const char* name;
    Vec3 center;
    float radius;
    LayerMask mask;
    QueryTriggerInteraction triggers;
    std::vector<std::string> expected;
  };
  const auto global = QueryTriggerInteraction::UseGlobal;
  // Touching counts: at x = 3.5 and y = 1 a radius of 1 just reaches the wall's face at 4.5 and
  // the floor's top at 0, while 3.49 stops 0.01 short. A sphere wholly inside a shape counts too,
  // unlike a ray starting there. The rotated box row reaches back to x = 11.3, inside the turned
  // corner at 11.41 but outside an unturned face at 11. The large sphere stays well clear of the
  // hidden and tilted boxes.
  const Case cases[] = {
      {"small, on the floor", {0, 0.2f, 0}, 0.5f, kAllLayers, global, {"floor"}},
      {"small, in the air", {0, 3, 0}, 0.5f, kAllLayers, global, {}},
      {"large", {0, 1, 0}, 6, kAllLayers, global, {"floor", "wall", "ball", "pill", "zone"}},
      {"large, Hitable only", {0, 1, 0}, 6, 1u << kHitable, global, {"ball", "pill"}},
      {"large, triggers ignored",
       {0, 1, 0},
       6,
       kAllLayers,
       QueryTriggerInteraction::Ignore,
       {"floor", "wall", "ball", "pill"}},
      {"touching the wall and the floor", {3.5f, 1, 0}, 1, kAllLayers, global, {"floor", "wall"}},
      {"just short of the wall", {3.49f, 1.5f, 0}, 1, kAllLayers, global, {}},
      {"inside the ball", {0, 1, 5}, 0.1f, kAllLayers, global, {"ball"}},
      {"near the capsule's cap", {-5, 2.6f, 0}, 0.65f, kAllLayers, global, {"pill"}},
      {"beside the rotated box", {10 + 1.5f, 1, 10}, 0.2f, kAllLayers, global, {"tilted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Names(physics->OverlapSphere(c.center, c.radius, c.mask, c.triggers)), c.expected);
    // The yes or no query must agree with the list for the same arguments, including triggers and
    // layers.
    EXPECT_EQ(physics->CheckSphere(c.center, c.radius, c.mask, c.triggers), !c.expected.empty());
  }
}

TEST_F(QueryTest, ClosestPointOnBoundsClampsToTheWorldBox) {
  Collider* wall = Object::Find("wall")->GetComponent<Collider>();
  // Each axis is clamped on its own to the wall's box, x 4.5 to 5.5, y 0 to 2 and z -5 to 5. A
  // point already inside comes back unchanged.
  ExpectNear(wall->ClosestPointOnBounds({0, 1, 0}), {4.5f, 1, 0}, "outside");
  ExpectNear(wall->ClosestPointOnBounds({5, 1.5f, 2}), {5, 1.5f, 2}, "inside");
  ExpectNear(wall->ClosestPointOnBounds({9, 9, 9}), {5.5f, 2, 5}, "corner");
  // A box turned 45 degrees has wider axis-aligned bounds than its own size.
  const Bounds b = Object::Find("tilted")->GetComponent<Collider>()->bounds();
  // Half the diagonal of the 2 by 2 footprint. The turn is about y, so the height keeps its half
  // size of 1.
  ExpectNear(b.extents, {std::sqrt(2.0f), 1, std::sqrt(2.0f)}, "tilted extents");
}

TEST_F(QueryTest, QueriesSeeMovesAfterASync) {
  Object& ball = ballCollider->object();
  // An empty spot, past the floor's edge at z = 10, so only the moved ball can be found there.
  const Vec3 probe{0, 1, 15};
  ball.transform().SetPosition(probe);
  EXPECT_FALSE(physics->CheckSphere(probe, 0.1f)) << "not synced yet";
  physics->SyncTransforms();
  EXPECT_TRUE(physics->CheckSphere(probe, 0.1f));

  // Each stage uses a new place, so a position left from an earlier sync can't make the check
  // pass.
  ball.transform().SetPosition({0, 1, 25});
  world.Frames(1);  // a fixed step syncs too
  EXPECT_TRUE(physics->CheckSphere({0, 1, 25}, 0.1f));

  // From here the query itself picks up pending moves, with no explicit sync and no frame in
  // between.
  physics->autoSyncTransforms = true;
  ball.transform().SetPosition({0, 1, 35});
  EXPECT_TRUE(physics->CheckSphere({0, 1, 35}, 0.1f));
}

TEST_F(QueryTest, DisabledInactiveAndRelayeredCollidersFollowAtOnce) {
  const Vec3 at{0, 1, 5};
  // No sync is called in this test, so each change has to reach the queries by itself.
  ballCollider->SetEnabled(false);
  EXPECT_FALSE(physics->CheckSphere(at, 0.1f)) << "disabled collider";
  ballCollider->SetEnabled(true);
  EXPECT_TRUE(physics->CheckSphere(at, 0.1f));

  // Here the object is switched off while the collider stays enabled; either one is enough to hide
  // it.
  ballCollider->object().SetActive(false);
  EXPECT_FALSE(physics->CheckSphere(at, 0.1f)) << "inactive object";
  ballCollider->object().SetActive(true);

  // A layer change needs no sync: a caster hidden from "Hitable" searches at once.
  ballCollider->object().layer = 9;
  // The ball is still at the same place, so only the mask can decide the result: layer 8 no longer
  // matches and layer 9 does.
  EXPECT_FALSE(physics->CheckSphere(at, 0.1f, 1u << kHitable));
  EXPECT_TRUE(physics->CheckSphere(at, 0.1f, 1u << 9));
}

TEST_F(QueryTest, ScaledAndOffsetShapes) {
  Object& o = Object::Create("scaled");
  o.transform().SetPosition({0, 10, 0});
  o.transform().SetLocalScale({2, 2, 2});
  auto& sphere = o.AddComponent<SphereCollider>(0.5f);
  // The scale applies to the offset and the radius alike: 10 + 1 * 2 = 12 for the centre and 0.5 *
  // 2 = 1 for the radius.
  sphere.center = {0, 1, 0};  // local: 2 units up once scaled
  // Automatic syncing is not turned on in this test, so the new object's pose is pushed to the
  // physics world before the ray is cast.
  physics->SyncTransforms();
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast({0, 20, 0}, {0, -1, 0}, 100, kAllLayers, hit));
  // Compares addresses, so the hit must be this very object and not one that merely shares its
  // name.
  EXPECT_EQ(&hit.object(), &o);
  EXPECT_NEAR(hit.point.y, 13.0f, 1e-4f);  // centre 12, radius 1
}

}  // namespace
