// Engine systems created in the middle of a frame: the pass that is running finishes over the
// systems it started with, and the new ones join from the next pass on, in their order.
#include "engine/anim/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

using engine::Component;
using engine::Engine;
using engine::EngineSystem;
using testing_support::TestWorld;

namespace {

struct SystemLog {
  std::vector<std::string> lines;
  std::function<void()> hook;  // what the creating phase does, once
  std::string hookPhase;
  void Fire(const std::string& phase) {
    if (phase != hookPhase || !hook) return;
    auto h = std::move(hook);
    hook = nullptr;
    h();
  }
};

template <int Order>
struct Numbered : EngineSystem {
  explicit Numbered(Engine& e) : log(e.App<SystemLog>()) {}
  int order() const override { return Order; }
  void FixedStep(float) override {
    log.lines.push_back("fixed" + std::to_string(Order));
    log.Fire("system FixedStep");
  }
  void Animate(float) override {
    log.lines.push_back("animate" + std::to_string(Order));
    log.Fire("system Animate");
  }
  SystemLog& log;
};

struct PhaseHooks : Component {
  void FixedUpdate() override { Log().Fire("FixedUpdate"); }
  void Update() override { Log().Fire("Update"); }
  void LateUpdate() override { Log().Fire("LateUpdate"); }
  SystemLog& Log() { return object().engine().App<SystemLog>(); }
};

// Enough new systems on both sides of the running one to reallocate and re-sort the order.
void CreateMany(Engine& e) {
  e.System<Numbered<-20>>();
  e.System<Numbered<-10>>();
  e.System<Numbered<5>>();
  e.System<Numbered<10>>();
  e.System<Numbered<20>>();
  e.System<Numbered<30>>();
}

class SystemCreatedMidFrame : public ::testing::TestWithParam<const char*> {};

TEST_P(SystemCreatedMidFrame, RunningPassEndsOverItsOwnListAndNewOnesJoinAfter) {
  TestWorld w;
  w.Load("T", [](engine::Scene& s) { s.CreateObject("hooks").AddComponent<PhaseHooks>(); });
  auto& log = w.engine.App<SystemLog>();
  w.engine.System<Numbered<0>>();
  w.engine.System<Numbered<40>>();
  log.hookPhase = GetParam();
  log.hook = [&] { CreateMany(w.engine); };

  w.engine.Step(0.02f);  // exactly one fixed step
  const std::vector<std::string> creatingFrame = log.lines;
  ASSERT_FALSE(log.hook) << "the hook never fired";
  // Before the creation only 0 and 40 existed; whatever ran after it shows the pass was not
  // replayed or skipped: each old system once per phase.
  EXPECT_EQ(std::count(creatingFrame.begin(), creatingFrame.end(), "fixed0"), 1);
  EXPECT_EQ(std::count(creatingFrame.begin(), creatingFrame.end(), "fixed40"), 1);
  EXPECT_EQ(std::count(creatingFrame.begin(), creatingFrame.end(), "animate0"), 1);
  EXPECT_EQ(std::count(creatingFrame.begin(), creatingFrame.end(), "animate40"), 1);

  log.lines.clear();
  w.engine.Step(0.02f);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "fixed-20", "fixed-10", "fixed0", "fixed5", "fixed10", "fixed20",
                           "fixed30", "fixed40", "animate-20", "animate-10", "animate0", "animate5",
                           "animate10", "animate20", "animate30", "animate40"}));
}

INSTANTIATE_TEST_SUITE_P(Phases, SystemCreatedMidFrame,
                         ::testing::Values("FixedUpdate", "system FixedStep", "Update",
                                           "system Animate", "LateUpdate"),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::erase(n, ' ');
                           return n;
                         });

// The path a projectile's first burst takes: a particle system enabled from OnTriggerEnter, inside
// the physics step, with a later-ordered system (animators) already present.
TEST(SystemCreatedMidFrameReal, FirstParticleSystemFromATrigger) {
  struct Burst : Component {
    void OnTriggerEnter(engine::Collider&) override {
      object().AddComponent<engine::ParticleSystem>();
      ++bursts;
    }
    int bursts = 0;
  };
  TestWorld w;
  Burst* burst = nullptr;
  engine::Object* ball = nullptr;
  w.Load("T", [&](engine::Scene& s) {
    auto& zone = s.CreateObject("zone");
    zone.AddComponent<engine::BoxCollider>(engine::Vec3{2, 2, 2}).isTrigger = true;
    burst = &zone.AddComponent<Burst>();
    ball = &s.CreateObject("ball");
    ball->transform().SetPosition({10, 0, 0});
    ball->AddComponent<engine::SphereCollider>(0.5f);
  });
  w.engine.System<engine::AnimatorSystem>();
  w.Frames(1);
  ball->transform().SetPosition({0.5f, 0, 0});
  w.Frames(3);
  EXPECT_EQ(burst->bursts, 1);
  auto* ps = burst->GetComponent<engine::ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_TRUE(ps->isPlaying());
}

}  // namespace
