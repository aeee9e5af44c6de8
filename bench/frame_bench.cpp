// Cost of one frame for scenes of N objects with three components each. Both sizes run
// interleaved in the same loop, so the reported ratio compares like with like on a noisy machine;
// a linear frame loop gives a ratio near 2.
#include "engine/core/engine.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "bench/sim_world.h"

namespace {

struct Spin : engine::Component {
  float angle = 0;
  void Update() override {
    angle += 90.0f * object().engine().time().deltaTime();
    transform().SetLocalRotation(engine::Euler(0, angle, 0));
  }
};
struct Drift : engine::Component {
  void FixedUpdate() override { transform().Translate({0, 0, 0.01f}); }
};
struct Watch : engine::Component {
  int frames = 0;
  void LateUpdate() override { ++frames; }
};

struct World : bench::SimWorld {
  explicit World(int objects)
      : SimWorld([objects](engine::Scene& s) {
          for (int i = 0; i < objects; ++i) {
            auto& o = s.CreateObject(fmt::format("o{}", i));
            o.AddComponent<Spin>();
            o.AddComponent<Drift>();
            o.AddComponent<Watch>();
          }
        }) {}
  double Frame() {
    auto& clock = static_cast<engine::SimulatedClock&>(engine.clock());
    clock.AdvanceSeconds(1.0 / 60.0);
    const auto t0 = std::chrono::steady_clock::now();
    engine.RunFrame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
};

void BM_FrameScaling(benchmark::State& state) {
  World small(1000);
  World large(2000);
  double smallNs = 0, largeNs = 0;
  for (auto _ : state) {
    smallNs += small.Frame();
    largeNs += large.Frame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_us_1000"] = smallNs / n / 1000.0;
  state.counters["frame_us_2000"] = largeNs / n / 1000.0;
  state.counters["ratio_2000_vs_1000"] = largeNs / smallNs;
}
BENCHMARK(BM_FrameScaling)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
