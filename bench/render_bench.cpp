// Frame time of the front end on the software rasteriser (Mesa llvmpipe through SDL's offscreen
// driver): the arena with 500 shapes on terrain next to a scene holding only a camera. Both run
// interleaved in the same loop, each frame simulated, drawn and finished, so the ratio compares
// like with like on a noisy machine.
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/render/sdl_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/sim_world.h"
#include "tests/render/render_scenes.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct World : bench::SimWorld {
  using SimWorld::SimWorld;
  double Frame() {
    const auto t0 = std::chrono::steady_clock::now();
    engine.Step(1.0f / 60);
    renderer.Render(engine, kWidth, kHeight);
    renderer.Finish();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  engine::render::Renderer renderer;
};

void BM_FrameTime500VsEmpty(benchmark::State& state) {
  // The software rasteriser, whatever display the machine has.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::unique_ptr<engine::render::SdlWindow> window;
  try {
    window = std::make_unique<engine::render::SdlWindow>("render bench", kWidth, kHeight, false);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  World empty(render_testing::BuildEmptyScene);
  World arena([](engine::Scene& s) { render_testing::BuildArenaScene(s, 500); });
  empty.Frame();  // first frames upload meshes and glyphs; keep them out of the figures
  arena.Frame();
  double emptyUs = 0, arenaUs = 0;
  for (auto _ : state) {
    emptyUs += empty.Frame();
    arenaUs += arena.Frame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_us_empty"] = emptyUs / n;
  state.counters["frame_us_500"] = arenaUs / n;
  state.counters["ratio_500_vs_empty"] = arenaUs / emptyUs;
}
BENCHMARK(BM_FrameTime500VsEmpty)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
