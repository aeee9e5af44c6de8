// Cost of one fixed step for 12, 100 and 500 walking capsules on hilly terrain among boxes: each
// capsule moves through its CharacterController and does one ground-check sphere overlap per
// step, as a bot does, and the physics pass (sync and triggers) runs. The arena grows with the
// count so crowding stays the same and the growth shows the algorithm, not the traffic jam. All
// three sizes run interleaved in one loop, so their ratios compare like with like; a linear world
// grows by 2x per doubling of the count.
#include "engine/core/engine.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/terrain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/sim_world.h"

namespace {

using namespace engine;

constexpr float kAreaPerCapsule = 16;  // square units of arena per capsule

/// Walks ahead at bot speed with the bots' gravity rule, turns when it bumps into something, and
/// checks the ground under its feet every step.
class Walker : public Component {
 public:
  float headingDeg = 0;
  float vy = 0;
  int grounded = 0;
  void FixedUpdate() override {
    auto* cc = GetComponent<CharacterController>();
    Engine& e = object().engine();
    const float dt = e.time().deltaTime();
    if (cc->isGrounded() && vy < 0) vy = -2;
    vy += -15 * dt;
    const Vec3 ahead = Euler(0, headingDeg, 0) * kForward * 2.0f;
    if (cc->Move(ahead * dt + Vec3{0, vy * dt, 0}) & CollisionSides) {
      headingDeg += e.random().Range(90.0f, 270.0f);
    }
    const Vec3 feet = transform().position() + Vec3{0, 0.14f, 0};
    if (e.System<PhysicsWorld>().OverlapSphere(feet, 0.28f, mHits, kAllLayers,
                                               QueryTriggerInteraction::Ignore) > 0) {
      ++grounded;
    }
  }

 private:
  std::vector<Collider*> mHits;
};

struct World {
  explicit World(int capsules) : engine(bench::SimulatedConfig()) {
    const float side = std::sqrt(kAreaPerCapsule * static_cast<float>(capsules));
    engine.scenes().Register("Bench", [capsules, side](Scene& s) {
      auto& ground = s.CreateObject("terrain");
      ground.transform().SetPosition({-side / 2 - 4, 0, -side / 2 - 4});
      const int res = static_cast<int>(side + 8) + 1;
      auto& t = ground.AddComponent<Terrain>(
          res, Vec3{static_cast<float>(res - 1), 0, static_cast<float>(res - 1)}, 16);
      std::vector<float> h(static_cast<std::size_t>(res) * res);
      for (int z = 0; z < res; ++z) {
        for (int x = 0; x < res; ++x) {
          h[static_cast<std::size_t>(z) * res + x] = 0.6f * std::sin(x * 0.4f) * std::cos(z * 0.3f);
        }
      }
      t.SetHeights(h);
      ground.AddComponent<TerrainCollider>();

      Random& rnd = s.engine().random();
      for (int i = 0; i < std::max(4, capsules / 5); ++i) {
        auto& b = s.CreateObject("box");
        b.transform().SetPosition(
            {rnd.Range(-side / 2, side / 2), 0.5f, rnd.Range(-side / 2, side / 2)});
        b.AddComponent<BoxCollider>(Vec3{1.5f, 2, 1.5f});
      }
      // A wall round the arena keeps the walkers on it.
      for (int k = 0; k < 4; ++k) {
        auto& w = s.CreateObject("wall");
        const float at = side / 2 + 1;
        const Vec3 pos = k == 0   ? Vec3{at, 1, 0}
                         : k == 1 ? Vec3{-at, 1, 0}
                         : k == 2 ? Vec3{0, 1, at}
                                  : Vec3{0, 1, -at};
        w.transform().SetPosition(pos);
        w.AddComponent<BoxCollider>(k < 2 ? Vec3{1, 4, side + 4} : Vec3{side + 4, 4, 1});
      }
      for (int i = 0; i < capsules; ++i) {
        auto& o = s.CreateObject("walker");
        o.transform().SetPosition(
            {rnd.Range(-side / 2, side / 2), 2, rnd.Range(-side / 2, side / 2)});
        o.layer = 8;
        o.AddComponent<CharacterController>(0.4f, 1.8f).center = {0, 0.9f, 0};
        o.AddComponent<Walker>().headingDeg = rnd.Range(0.0f, 360.0f);
      }
    });
    engine.scenes().LoadSceneNow("Bench");
    for (int i = 0; i < 50; ++i) Step();  // land, start walking
  }
  /// One frame of exactly one fixed step; returns its wall time in nanoseconds.
  double Step() {
    static_cast<SimulatedClock&>(engine.clock()).AdvanceSeconds(Time::kFixedDeltaSeconds);
    const auto t0 = std::chrono::steady_clock::now();
    engine.RunFrame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  Engine engine;
};

void BM_CapsuleStepScaling(benchmark::State& state) {
  World w12(12), w100(100), w500(500);
  double t12 = 0, t100 = 0, t500 = 0;
  for (auto _ : state) {
    t12 += w12.Step();
    t100 += w100.Step();
    t500 += w500.Step();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["step_us_12"] = t12 / n / 1000;
  state.counters["step_us_100"] = t100 / n / 1000;
  state.counters["step_us_500"] = t500 / n / 1000;
  state.counters["ratio_100_vs_12"] = t100 / t12;
  state.counters["ratio_500_vs_100"] = t500 / t100;
  // Growth per doubling of the count: 2 for a linear world.
  state.counters["per_doubling_12_to_100"] = std::pow(t100 / t12, 1 / std::log2(100.0 / 12));
  state.counters["per_doubling_100_to_500"] = std::pow(t500 / t100, 1 / std::log2(5.0));
}
BENCHMARK(BM_CapsuleStepScaling)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
