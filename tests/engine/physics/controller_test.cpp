// CharacterController moves: a walker with the game's gravity rule (pressed to the ground at
// -2 while grounded, -15 per second squared otherwise) walks for a while in small scenes; each
// row checks where it ended and what it touched, and that it never went below the ground.
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Runs capsule controllers through small box and terrain scenes and checks where they stop, what
// they touch and how they rest. The table-driven tests let a Walker component call Move once per
// Update, while most of the later ones call Move directly to control each step. Every capsule has
// radius 0.5, height 2 and its centre 1 above the origin, so the origin is at the feet and rests
// one skin width above flat ground. Expected positions are worked out from a face's position, the
// radius and the skin.
constexpr float kSkin = 0.08f;  // the controller's default skin width
// Marks an axis that isn't checked. NaN is unequal even to itself, so it has to be found with
// std::isnan, not with ==.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

class Walker : public Component {
 public:
  Vec3 speed{0};  // horizontal, units per second
  float vy = 0;
  unsigned flagsSeen = 0;
  int frames = 0;
  int groundedFrames = 0;
  void Update() override {
    auto* cc = GetComponent<CharacterController>();
    const float dt = object().engine().time().deltaTime();
    // Resets the fall speed before gravity is added, so it can't build up while standing. A
    // grounded frame moves down by (2 + 15 * 0.02) * 0.02 = 0.046, which keeps the capsule in
    // contact with the floor. The vy < 0 test leaves an upward speed alone.
    if (cc->isGrounded() && vy < 0) vy = -2;
    vy += -15 * dt;
    // Flags are gathered over the whole walk, because a contact may be reported in some frames and
    // not in the last one.
    flagsSeen |= cc->Move(speed * dt + Vec3{0, vy * dt, 0});
    ++frames;
    // Asks again after Move, so the count reflects this frame's result and not the state used for
    // gravity above.
    if (cc->isGrounded()) ++groundedFrames;
  }
};

/// A floor box whose top is y = 0.
void Floor(Scene& s) {
  auto& f = s.CreateObject("floor");
  f.transform().SetPosition({0, -0.5f, 0});
  f.AddComponent<BoxCollider>(Vec3{60, 1, 60});
}

void Box(Scene& s, const char* name, const Vec3& center, const Vec3& size,
         const Quat& rot = kIdentity) {
  auto& b = s.CreateObject(name);
  b.transform().SetPositionAndRotation(center, rot);
  b.AddComponent<BoxCollider>(size);
}

/// A thin ramp whose top face starts at (2, 0, 0) and rises toward +x at `degrees`.
void Ramp(Scene& s, float degrees) {
  const float a = glm::radians(degrees);
  const Vec3 along{std::cos(a), std::sin(a), 0};
  const Vec3 normal{-std::sin(a), std::cos(a), 0};
  // Half the 10 unit length along the slope from its foot. The box centre is then half the
  // thickness, 0.1, below that along the normal, so the top face and not the middle of the box
  // passes through (2, 0, 0). At 30 degrees the top centre is about (6.33, 2.5, 0).
  const Vec3 topCentre = Vec3{2, 0, 0} + along * 5.0f;
  Box(s, "ramp", topCentre - normal * 0.1f, {10, 0.2f, 6}, Euler(0, 0, degrees));
}

// Heights stay between 0.2 and 1.8.
float Hills(float x, float z) { return 1.0f + 0.8f * std::sin(x * 0.35f) * std::cos(z * 0.3f); }

/// A 40 x 40 terrain centred on the origin with rolling hills.
void HillyTerrain(Scene& s) {
  auto& o = s.CreateObject("terrain");
  o.transform().SetPosition({-20, 0, -20});
  // 41 samples a side over 40 units puts one sample on each whole unit.
  auto& t = o.AddComponent<Terrain>(41, Vec3{40, 0, 40}, 8);
  std::vector<float> h(41 * 41);
  for (int z = 0; z <= 40; ++z) {
    // Rows run along x, one for each z. Grid index 0 lies at world -20, so 20 is taken off before
    // asking for the height.
    for (int x = 0; x <= 40; ++x) h[z * 41 + x] = Hills(x - 20.0f, z - 20.0f);
  }
  t.SetHeights(h);
  o.AddComponent<TerrainCollider>();
}

void WallScene(Scene& s) {
  Floor(s);
  // The near face is at x = 2.5, and the wall is long enough in z for the walker to slide 4 units
  // without reaching its end.
  Box(s, "wall", {3, 2, 0}, {1, 4, 20});
}
void LowLedge(Scene& s) {
  Floor(s);
  // The top is at 0.25 and the near edge at x = 2. Together with the 0.5 ledge below, this
  // brackets the default step height.
  Box(s, "ledge", {4, 0.125f, 0}, {4, 0.25f, 4});
}
void HighLedge(Scene& s) {
  Floor(s);
  Box(s, "ledge", {4, 0.25f, 0}, {4, 0.5f, 4});
}
void SteepRamp(Scene& s) {
  Floor(s);
  Ramp(s, 60);
}
/// Another controller standing 3 units ahead.
void Other(Scene& s, bool detectCollisions) {
  Floor(s);
  auto& o = s.CreateObject("other");
  // It has no Walker, so it stays where it is, already at resting height.
  o.transform().SetPosition({3, kSkin, 0});
  auto& cc = o.AddComponent<CharacterController>(0.5f, 2.0f);
  cc.center = {0, 1, 0};
  cc.detectCollisions = detectCollisions;
}
void SolidOther(Scene& s) { Other(s, true); }
void PassableOther(Scene& s) { Other(s, false); }
void TriggerZone(Scene& s) {
  Floor(s);
  auto& z = s.CreateObject("zone");
  z.transform().SetPosition({2, 1, 0});
  // Spans x from 1.5 to 2.5, right across the walker's path.
  z.AddComponent<BoxCollider>(Vec3{1, 2, 4}).isTrigger = true;
}

struct MoveCase {
  const char* name;
  void (*build)(Scene&);
  Vec3 start;  // the walker's origin (its feet)
  Vec3 speed;
  // Each frame is 0.02 s, so 100 frames at speed 2 cover 4 units when nothing is in the way.
  int frames;
  Vec3 expected;  // NaN: not checked
  float tolerance;
  unsigned flags;  // every one of these was reported at some point; it ends grounded
};

// clang-format off
const MoveCase kMoveCases[] = {
    {"FlatWalk", Floor, {0, kSkin, 0}, {2, 0, 0}, 50, {2, kSkin, 0}, 0.01f, CollisionBelow},
    {"WallSlide", WallScene, {0, kSkin, 0}, {2, 0, 2}, 100, {2.5f - 0.5f - kSkin, kSkin, 4}, 0.01f,
     CollisionBelow | CollisionSides},
    {"StepUpOntoALowLedge", LowLedge, {0, kSkin, 0}, {2, 0, 0}, 100, {4, 0.25f + kSkin, 0}, 0.01f,
     CollisionBelow},
    {"LedgeTooHighStops", HighLedge, {0, kSkin, 0}, {2, 0, 0}, 100, {2 - 0.5f - kSkin, kSkin, 0},
     0.01f, CollisionBelow | CollisionSides},
    {"SlopeTooSteepIsNotClimbed", SteepRamp, {0, kSkin, 0}, {2, 0, 0}, 100, {kAny, kSkin, 0},
     0.05f, CollisionSides},
    {"FallingLandsOnTheFloor", Floor, {0, 5, 0}, {0, 0, 0}, 100, {0, kSkin, 0}, 0.005f,
     CollisionBelow},
    {"FallingLandsOnTerrain", HillyTerrain, {3, 12, -4}, {0, 0, 0}, 150, {3, kAny, -4}, 0.005f,
     CollisionBelow},
    {"OtherControllerBlocks", SolidOther, {0, kSkin, 0}, {2, 0, 0}, 100,
     {3 - 1 - kSkin, kSkin, 0}, 0.01f, CollisionSides},
    {"ControllerThatDetectsNothingIsPassed", PassableOther, {0, kSkin, 0}, {2, 0, 0}, 100,
     {4, kSkin, 0}, 0.01f, CollisionBelow},
    {"TriggersDoNotBlock", TriggerZone, {0, kSkin, 0}, {2, 0, 0}, 100, {4, kSkin, 0}, 0.01f,
     CollisionBelow},
};
// clang-format on

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class ControllerMoveTest : public ::testing::TestWithParam<MoveCase> {
 protected:
  TestWorld world;
};

TEST_P(ControllerMoveTest, EndsWhereExpected) {
  const MoveCase& c = GetParam();
  Walker* walker = nullptr;
  world.Load("Moves", [&](Scene& s) {
    c.build(s);
    auto& o = s.CreateObject("walker");
    o.transform().SetPosition(c.start);
    o.AddComponent<CharacterController>(0.5f, 2.0f).center = {0, 1, 0};
    walker = &o.AddComponent<Walker>();
    walker->speed = c.speed;
  });
  // Null in scenes without terrain, which turns off the terrain checks below.
  Terrain* terrain = world.engine.FindObjectOfType<Terrain>();
  float lowest = kInfinity;
  // Steps one frame at a time to catch a dip that recovers before the end.
  for (int i = 0; i < c.frames; ++i) {
    world.Frames(1);
    if (terrain) {
      const Vec3 p = walker->transform().position();
      lowest = std::min(lowest, p.y - terrain->SampleHeight(p));
    }
  }
  const Vec3 p = walker->transform().position();
  for (int i = 0; i < 3; ++i) {
    if (!std::isnan(c.expected[i])) {
      EXPECT_NEAR(p[i], c.expected[i], c.tolerance)
          << "axis " << i << " at " << p.x << ", " << p.y << ", " << p.z;
    }
  }
  auto* cc = walker->GetComponent<CharacterController>();
  EXPECT_TRUE(cc->isGrounded());
  // Masks first, so extra contacts along the way don't fail the row; only a missing one does.
  EXPECT_EQ(walker->flagsSeen & c.flags, c.flags) << "flags seen " << walker->flagsSeen;
  if (terrain) {
    EXPECT_GE(lowest, kSkin - 1e-3f) << "the feet went below the terrain";
    // The gap is measured straight down, while the skin is kept along the slope's normal, so it is
    // a little more than the skin on a hillside. At (3, -4) the slope is about 0.2, which adds
    // roughly 0.01.
    EXPECT_NEAR(p.y - terrain->SampleHeight(p), kSkin, 0.05f) << "resting on the terrain";
  }
}

// The row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Moves, ControllerMoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ControllerTest : public ::testing::Test {
 protected:
  // Adds a controller to the loaded scene with no Walker, so it moves only when a test calls Move
  // or adds one.
  CharacterController& Spawn(const Vec3& at) {
    auto& o = Object::Create("walker");
    o.transform().SetPosition(at);
    auto& cc = o.AddComponent<CharacterController>(0.5f, 2.0f);
    cc.center = {0, 1, 0};
    return cc;
  }
  TestWorld world;
};

TEST_F(ControllerTest, ClimbsAWalkableSlopeAndRestsOnIt) {
  world.Load("Slope", [](Scene& s) {
    Floor(s);
    Ramp(s, 30);
  });
  auto& cc = Spawn({0, kSkin, 0});
  auto& walker = cc.object().AddComponent<Walker>();
  walker.speed = {2, 0, 0};
  world.Frames(120);
  const Vec3 p = cc.transform().position();
  // The height formula below holds only on the ramp, so a walker stuck at its foot must stop the
  // test here.
  ASSERT_GT(p.x, 4.0f);
  // The bottom cap's centre sits skin plus radius off the plane, measured along its normal.
  const float a = glm::radians(30.0f);
  // The first term is the plane's height under the walker. Dividing 0.58 by cos(a) turns the
  // distance along the normal into a vertical one, and taking off the radius goes from the cap's
  // centre to the feet. At x = 4 this is 1.155 + 0.670 - 0.5, about 1.32.
  const float expected = (p.x - 2) * std::tan(a) + (0.5f + kSkin) / std::cos(a) - 0.5f;
  EXPECT_NEAR(p.y, expected, 0.01f);
  EXPECT_TRUE(cc.isGrounded());
}

TEST_F(ControllerTest, NeverSinksWalkingOverHills) {
  world.Load("Hills", HillyTerrain);
  auto& cc = Spawn({-15, 3, -12});
  auto& walker = cc.object().AddComponent<Walker>();
  walker.speed = {5.3f, 0, 4};  // sprinting diagonally across the hills
  const Terrain* t = world.engine.FindObjectOfType<Terrain>();
  float lowest = kInfinity;
  for (int i = 0; i < 250; ++i) {
    world.Frames(1);
    const Vec3 p = cc.transform().position();
    lowest = std::min(lowest, p.y - t->SampleHeight(p));
  }
  // A walker stuck at the start would pass the height check below. On flat ground 5 s at 5.3 would
  // take it from -15 to 11.5.
  EXPECT_GT(cc.transform().position().x, 5.0f) << "it got across";
  EXPECT_GE(lowest, kSkin - 1e-3f);
  EXPECT_GT(walker.groundedFrames, 150);
}

TEST_F(ControllerTest, NeverTunnelsThroughAThinWall) {
  world.Load("Thin", [](Scene& s) {
    Floor(s);
    Box(s, "wall", {3, 1, 0}, {0.05f, 2, 6});
  });
  struct Case {
    const char* name;
    Vec3 motion;
    int moves;
  };
  // Unblocked, the moves add up to 40, 40 and 20 units along x, all far past the wall. The single
  // steps are also longer than its 0.05 thickness, so testing only the end position of a step
  // could miss it.
  const Case cases[] = {
      {"one huge move", {40, 0, 0}, 1},
      {"knock-back speed for a second", {40 * 0.02f, 0, 0}, 50},
      {"diagonal sprint", {0.2f, 0, 0.01f}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& cc = Spawn({0, kSkin, 0});
    for (int i = 0; i < c.moves; ++i) cc.Move(c.motion);
    // The near face is at 2.975, so the furthest allowed origin is 2.395. The check after it makes
    // sure the walker did reach the wall.
    EXPECT_LE(cc.transform().position().x, 3 - 0.025f - 0.5f - kSkin + 1e-3f);
    EXPECT_GT(cc.transform().position().x, 2.0f);
    // Controllers block each other, so one left behind would be in the way of the next case.
    DestroyImmediate(cc.object());
  }
}

TEST_F(ControllerTest, ReportsEachTouchedColliderOncePerMove) {
  struct Hits : Component {
    std::vector<std::string> names;
    std::vector<Vec3> normals;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
      names.push_back(hit.collider->object().name());
      normals.push_back(hit.normal);
      EXPECT_EQ(hit.controller, GetComponent<CharacterController>());
    }
  };
  world.Load("Corner", [](Scene& s) {
    // The near face is at x = 0.58, radius plus skin, so the walker starts in contact.
    Floor(s);
    Box(s, "wall", {0.5f + kSkin + 0.5f, 1, 0}, {1, 2, 10});  // touching at the skin
  });
  auto& cc = Spawn({0, kSkin, 0});
  auto& hits = cc.object().AddComponent<Hits>();
  cc.Move({0, -0.05f, 0});  // settle
  // Drops what the settling move reported, so the counts cover the next move alone.
  hits.names.clear();
  hits.normals.clear();
  // Into the wall and pressed to the floor: the wall (sides) and the floor (below), once each.
  const unsigned flags = cc.Move({0.5f, -0.04f, 0.5f});
  EXPECT_EQ(flags, CollisionSides | CollisionBelow);
  ASSERT_EQ(hits.names.size(), 2u);
  EXPECT_EQ(hits.names[0], "wall");
  // Normals point from the collider toward the controller: -x for the wall, up for the floor.
  EXPECT_NEAR(hits.normals[0].x, -1, 1e-3f);
  EXPECT_EQ(hits.names[1], "floor");
  EXPECT_NEAR(hits.normals[1].y, 1, 1e-3f);
  EXPECT_NEAR(cc.transform().position().z, 0.5f, 1e-3f) << "slid along the wall";
}

TEST_F(ControllerTest, PushesItselfOutOfOverlaps) {
  world.Load("Overlap", [](Scene& s) {
    Floor(s);
    Box(s, "crate", {0.3f, 1, 0}, {1, 1, 1});
  });
  auto& cc = Spawn({0, kSkin, 0});
  cc.Move({0, -0.01f, 0});
  // The crate's near face is at x = -0.2 and the walker starts at 0. Leaving on that side takes
  // 0.7 units, against 1.3 on the other side and 1 along z.
  EXPECT_NEAR(cc.transform().position().x, -0.2f - 0.5f, 0.01f);
}

TEST_F(ControllerTest, VelocityMinimumMoveAndDisabledController) {
  world.Load("Flat", Floor);
  auto& cc = Spawn({0, kSkin, 0});
  world.Frames(1);  // so deltaTime reads the 0.02 frame
  // Velocity is the distance moved over the frame time: 0.04 / 0.02 = 2.
  cc.Move({0.04f, 0, 0});
  EXPECT_NEAR(cc.velocity().x, 2.0f, 1e-3f);

  const Vec3 before = cc.transform().position();
  EXPECT_EQ(cc.Move({0.0005f, 0, 0}), CollisionNone) << "below minMoveDistance";
  EXPECT_EQ(cc.transform().position(), before);
  // The ignored move still resets the velocity; it doesn't keep the 2 from the move before.
  EXPECT_EQ(cc.velocity(), Vec3{0});

  cc.SetEnabled(false);
  EXPECT_EQ(cc.Move({1, 0, 0}), CollisionNone);
  EXPECT_EQ(cc.transform().position(), before);
  // Probes the middle of the capsule, about 1 unit above the floor, so the controller is the only
  // thing it could find.
  EXPECT_FALSE(world.engine.System<PhysicsWorld>().CheckSphere(before + Vec3{0, 1, 0}, 0.1f))
      << "a disabled controller is out of the world";
}

}  // namespace
