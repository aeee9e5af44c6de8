// Particle systems over fixed steps: emission and lifetime counts, bursts, stopping, gravity,
// spaces, and collision events with their messages.
#include "engine/fx/particle_system.h"

#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

class ParticleTest : public ::testing::Test {
 protected:
  // Loads a scene with one emitter. The optional second callback runs first, so its objects exist
  // before the emitter. The settings made by configure are in place before the system starts
  // playing, since that happens after the scene is built.
  ParticleSystem& Make(std::function<void(ParticleSystem&)> configure,
                       std::function<void(Scene&)> more = {}) {
    world.Load("Particles", [&](Scene& s) {
      if (more) more(s);
      auto& o = s.CreateObject("emitter");
      ps = &o.AddComponent<ParticleSystem>();
      // A constant seed makes repeated runs give the same particles.
      ps->randomSeed = 7;
      configure(*ps);
    });
    return *ps;
  }
  TestWorld world;
  // Points into the loaded scene, which owns the component, so it is valid only while that scene
  // is.
  ParticleSystem* ps = nullptr;
};

TEST_F(ParticleTest, EmissionAndLifetimeCounts) {
  // One particle a step for 1 s; each lives 24 steps (0.49 s) and goes on the 25th.
  ParticleSystem& p = Make([](ParticleSystem& s) {
    s.main.duration = 1;
    s.main.loop = false;
    s.main.startLifetime = 0.49f;
    s.emission.rateOverTime = 50;
  });
  struct Check {
    int step;
    int count;
    bool emitting, alive, playing;
  };
  // After step 30 the particles born in steps 7 to 30 are alive, 24 in all. Emission ends with
  // step 50, so after step 60 those from steps 37 to 50 remain, 14, and after step 73 just the
  // last one.
  const Check checks[] = {{1, 1, true, true, true},     {10, 10, true, true, true},
                          {30, 24, true, true, true},   {50, 24, false, true, true},
                          {60, 14, false, true, true},  {73, 1, false, true, true},
                          {74, 0, false, false, false}, {80, 0, false, false, false}};
  int step = 0;
  for (const auto& c : checks) {
    SCOPED_TRACE("after step " + std::to_string(c.step));
    // The table holds running totals, while Frames takes the number of steps to add.
    world.Frames(c.step - step);
    step = c.step;
    EXPECT_EQ(p.particleCount(), c.count);
    EXPECT_EQ(p.isEmitting(), c.emitting);
    EXPECT_EQ(p.IsAlive(), c.alive);
    EXPECT_EQ(p.isPlaying(), c.playing);
  }
  EXPECT_TRUE(p.isStopped());
}

TEST_F(ParticleTest, BurstsFireOncePerCycle) {
  ParticleSystem& p = Make([](ParticleSystem& s) {
    s.main.duration = 1;
    // Longer than the whole test, so no particle dies and the count is the sum of the bursts so
    // far: 5, then 5 + 3, then 5 + 3 + 5.
    s.main.startLifetime = 10;
    s.emission.rateOverTime = 0;
    s.emission.bursts = {{0, 5}, {0.5f, 3}};
  });
  world.Frames(1);
  EXPECT_EQ(p.particleCount(), 5);
  // 24 steps in total, or 0.48 s, one step short of the second burst.
  world.Frames(23);
  EXPECT_EQ(p.particleCount(), 5);
  world.Frames(1);  // 0.5 s
  EXPECT_EQ(p.particleCount(), 8);
  world.Frames(25);  // 1.0 s: the next cycle's first burst
  EXPECT_EQ(p.particleCount(), 13);
}

TEST_F(ParticleTest, StopClearAndPlay) {
  ParticleSystem& p = Make([](ParticleSystem& s) {
    s.main.startLifetime = 0.2f;
    s.emission.rateOverTime = 50;
  });
  world.Frames(5);
  ASSERT_EQ(p.particleCount(), 5);
  p.Stop();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_TRUE(p.IsAlive()) << "live particles finish their lives";
  // 20 steps are 0.4 s, twice the lifetime, so the particles left by Stop have run out.
  world.Frames(20);
  EXPECT_FALSE(p.IsAlive());
  p.Play();
  world.Frames(3);
  EXPECT_EQ(p.particleCount(), 3);
  p.Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(p.particleCount(), 0);
  EXPECT_FALSE(p.IsAlive());
  p.Emit(4);
  EXPECT_EQ(p.particleCount(), 4) << "Emit works on a stopped system";
}

TEST_F(ParticleTest, ChildSystemsFollowTheirParent) {
  ParticleSystem* child = nullptr;
  ParticleSystem& p = Make([&](ParticleSystem& s) {
    // Both systems have this turned off, so the child can only be playing below because the
    // parent's Play reached it.
    s.main.playOnAwake = false;
    auto& c = Object::Create("sparks");
    c.transform().SetParent(&s.transform());
    child = &c.AddComponent<ParticleSystem>();
    child->main.playOnAwake = false;
  });
  EXPECT_FALSE(p.IsAlive());
  p.Play();
  EXPECT_TRUE(child->isPlaying());
  // Passing false leaves the children out of the stop. IsAlive asks about them by default, and
  // IsAlive(false) looks at this system alone.
  p.Stop(false);
  EXPECT_TRUE(p.IsAlive()) << "the child still emits";
  EXPECT_FALSE(p.IsAlive(false));
  p.Stop();
  // 300 steps are 6 s, time for the child's remaining particles to run out after the stop.
  world.Frames(300);
  EXPECT_FALSE(p.IsAlive());
}

TEST_F(ParticleTest, GravityAndSimulationSpace) {
  ParticleSystem& p = Make([](ParticleSystem& s) {
    // Without a shape or a start speed the particle begins at the emitter's origin, and gravity
    // alone moves it.
    s.shape.enabled = false;
    s.main.startSpeed = 0;
    s.main.gravityModifier = 1;
    s.main.startLifetime = 10;
    s.emission.rateOverTime = 0;
    s.emission.bursts = {{0, 1}};
  });
  // 50 steps give 9.81 * 0.0004 * 1275, about 5.003 units of fall. The continuous formula gives
  // 4.905, which lies outside the tolerance, so the check depends on the order of integration.
  world.Frames(50);
  // Velocity first, then position, each step: y = -g dt^2 n (n + 1) / 2.
  EXPECT_NEAR(p.WorldPosition(p.particles()[0]).y, -9.81f * 0.0004f * 50 * 51 / 2, 1e-3f);

  // Local particles ride along with the emitter; world ones stay where they were made.
  p.main.gravityModifier = 0;
  // Empties the list so that particles()[0] is the particle emitted next, not the one that fell.
  p.Clear();
  p.Emit(1);
  p.transform().SetPosition({3, 0, 0});
  EXPECT_NEAR(p.WorldPosition(p.particles()[0]).x, 3, 1e-5f);
  // Changed before the next Emit, so the new particle is made in world space at x = 3 and stays
  // there when the emitter moves to 6.
  p.main.simulationSpace = ParticleSystemSimulationSpace::World;
  p.Clear();
  p.Emit(1);
  p.transform().SetPosition({6, 0, 0});
  EXPECT_NEAR(p.WorldPosition(p.particles()[0]).x, 3, 1e-5f);
}

// Lets listeners, which AddComponent creates without arguments, reach the running test's list.
// They use it without a null check, so it must be set whenever a collision can be reported.
std::vector<std::string>* gHeard = nullptr;
struct Listener : Component {
  void OnParticleCollision(Object& other) override {
    gHeard->push_back(object().name() + " heard " + other.name());
  }
};

class ParticleCollisionTest : public ParticleTest {
 protected:
  void SetUp() override { gHeard = &heard; }
  void TearDown() override { gHeard = nullptr; }
  /// Three particles dropped straight down at 10 units/s from 4.9 units above a floor.
  ParticleSystem& Drop(LayerMask collidesWith) {
    return Make(
        [&](ParticleSystem& s) {
          // At 10 units/s a step covers 0.2 units: after 24 steps a particle is at y = 0.1, and
          // the 25th would take it to -0.1, through the floor's top at 0.
          s.transform().SetPosition({0, 4.9f, 0});
          s.transform().SetRotation(Euler(90, 0, 0));  // +z points down
          s.shape.enabled = false;
          s.main.startSpeed = 10;
          s.main.startLifetime = 5;
          s.emission.rateOverTime = 0;
          s.emission.bursts = {{0, 3}};
          s.collision.enabled = true;
          s.collision.collidesWith = collidesWith;
          s.collision.bounce = 0;
          s.collision.lifetimeLoss = 1;
          s.object().AddComponent<Listener>();
        },
        [](Scene& s) {
          auto& floor = s.CreateObject("floor");
          // The box is 1 unit high, so a center at -0.5 puts its top face at y = 0 and its
          // underside at -1.
          floor.transform().SetPosition({0, -0.5f, 0});
          floor.AddComponent<BoxCollider>(Vec3{10, 1, 10});
          floor.AddComponent<Listener>();
        });
  }
  std::vector<std::string> heard;
};

TEST_F(ParticleCollisionTest, HitsCarryIntersectionPointsAndSendOneMessageEachWay) {
  ParticleSystem& p = Drop(kAllLayers);
  Object* floor = Object::Find("floor");
  std::vector<ParticleCollisionEvent> events;
  world.Frames(24);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(p.GetCollisionEvents(*floor, events), 0);
  world.Frames(1);  // the 25th step of 0.2 units crosses the floor
  // Three particles hit in this step, yet each side gets a single message, the emitter's first.
  // The separate hits are read from GetCollisionEvents.
  EXPECT_EQ(heard, (std::vector<std::string>{"emitter heard floor", "floor heard emitter"}));
  ASSERT_EQ(p.GetCollisionEvents(*floor, events), 3);
  for (const auto& e : events) {
    EXPECT_NEAR(e.intersection.y, 0, 1e-4f);
    EXPECT_NEAR(e.intersection.x, 0, 1e-4f);
    EXPECT_NEAR(e.normal.y, 1, 1e-5f);
    // This is the velocity before the impact; with a bounce of 0 the particle would not keep it
    // afterwards.
    EXPECT_NEAR(e.velocity.y, -10, 1e-4f);
    EXPECT_EQ(&e.collider->object(), floor);
  }
  EXPECT_EQ(p.GetCollisionEvents(p.object(), events), 0) << "nothing hit the emitter itself";
  EXPECT_EQ(p.particleCount(), 0) << "a lifetime loss of 1 kills on impact";
  heard.clear();
  world.Frames(1);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(p.GetCollisionEvents(*floor, events), 0) << "events last one step";
}

TEST_F(ParticleCollisionTest, LayersOutsideTheMaskAreNotHit) {
  // A mask with bit 9 alone, which leaves out the layer the floor was created on.
  ParticleSystem& p = Drop(1u << 9);
  world.Frames(30);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(p.particleCount(), 3);
  // 30 steps of 0.2 units from 4.9 end at -1.1, below the floor's underside.
  EXPECT_LT(p.WorldPosition(p.particles()[0]).y, -1) << "fell through";
}

}  // namespace
