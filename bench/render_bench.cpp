// Frame time of the front end on the software rasteriser (Mesa llvmpipe through SDL's offscreen
// driver, its default threads), each against a scene holding only a camera: the arena with 500
// shapes on terrain, and the Lava level in a fight of 12 bots and the autoplayed player with their
// spells, figures, effects, labels and HUD, at the "high" quality (shadow map, bloom) and at
// "low". The worlds run interleaved in the same loop, each frame simulated, drawn and finished,
// so the ratios compare like with like on a noisy machine; the absolute frame times are reported
// too, and the CPU time all of the process's threads (the rasteriser's included) spent on a frame:
// on a shared machine the wall time follows the load, the work much less.
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/fx/spell_effect.h"
#include "engine/platform/memory_store.h"
#include "engine/render/renderer.h"
#include "engine/render/sdl_window.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/shell/auto_host_client.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "bench/sim_world.h"
#include "tests/render/render_scenes.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

/// CPU time of every thread of the process so far, in microseconds.
double ProcessCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

/// One frame simulated, drawn and finished: its wall time in microseconds; its CPU time is added
/// to `cpuUs`.
double TimedFrame(engine::Engine& engine, engine::render::Renderer& renderer, double& cpuUs) {
  const double cpu0 = ProcessCpuUs();
  const auto t0 = std::chrono::steady_clock::now();
  engine.Step(1.0f / 60);
  renderer.Render(engine, kWidth, kHeight);
  renderer.Finish();
  const double wall =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  cpuUs += ProcessCpuUs() - cpu0;
  return wall;
}

struct World : bench::SimWorld {
  using SimWorld::SimWorld;
  double Frame() { return TimedFrame(engine, renderer, cpuUs); }
  engine::render::Renderer renderer;
  double cpuUs = 0;
};

/// A window on the software rasteriser, whatever display the machine has; null (the benchmark
/// skipped with the reason) when none opens.
std::unique_ptr<engine::render::SdlWindow> OpenWindow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  try {
    return std::make_unique<engine::render::SdlWindow>("render bench", kWidth, kHeight, false);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

void BM_FrameTime500VsEmpty(benchmark::State& state) {
  const auto window = OpenWindow(state);
  if (window == nullptr) return;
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

/// The Lava level with `bots` bots around the autoplayed player, nearly unkillable so the fight
/// keeps its size, two seconds into it.
class LavaFight {
 public:
  LavaFight(int bots, engine::render::RenderQuality quality) : engine(bench::SimulatedConfig(1)) {
    renderer.SetQuality(quality);
    engine.SetService<engine::KeyValueStore>(std::make_unique<engine::MemoryStore>());
    content::RegisterAll(engine);
    const engine::Resources& res = engine.resources();
    game::AutoHostClient::ActiveSpells() = {
        res.LoadShared<game::Spell>("Spells/Fireball/Fireball"),
        res.LoadShared<game::Spell>("Spells/Frostbolt/Frostbolt")};
    engine.scenes().LoadSceneNow("Lava");
    game::AutoplayDriver::Install(engine);
    engine::Object::FindWithTag(game::tags::kLevelManager)
        ->GetComponent<game::LevelManager>()
        ->botAmount = 0;  // the bots below are the whole fight
    engine.Step(1.0f / 60);
    const engine::Template* bot = engine.resources().LoadTemplate("Characters/Bot");
    for (int i = 0; i < bots; ++i) {
      const float ring = 4.0f + 2.0f * static_cast<float>(i % 5);
      const float angle = static_cast<float>(i) * 2.39996f;
      engine::Instantiate(*bot, {ring * std::cos(angle), 0.2f, ring * std::sin(angle)},
                          engine::Quat(1, 0, 0, 0));
    }
    engine.Step(1.0f / 60);
    for (game::Health* h : engine.FindObjectsOfType<game::Health>()) {
      h->maxHealth = 1 << 28;
      h->RefreshHealth();
    }
    for (int i = 0; i < 120; ++i) engine.Step(1.0f / 60);
  }
  double Frame() { return TimedFrame(engine, renderer, cpuUs); }
  engine::Engine engine;
  engine::render::Renderer renderer;
  double cpuUs = 0;
};

void BM_LavaFight12VsEmpty(benchmark::State& state) {
  const auto window = OpenWindow(state);
  if (window == nullptr) return;
  World empty(render_testing::BuildEmptyScene);
  LavaFight high(12, engine::render::RenderQuality::High);
  LavaFight low(12, engine::render::RenderQuality::Low);
  empty.Frame();
  high.Frame();
  low.Frame();
  empty.cpuUs = high.cpuUs = low.cpuUs = 0;
  double emptyUs = 0, highUs = 0, lowUs = 0, effects = 0, projectiles = 0;
  for (auto _ : state) {
    emptyUs += empty.Frame();
    highUs += high.Frame();
    lowUs += low.Frame();
    state.PauseTiming();
    effects += static_cast<double>(high.engine.FindObjectsOfType<engine::SpellEffect>().size());
    projectiles += static_cast<double>(high.engine.FindObjectsOfType<game::Projectile>().size());
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms_empty"] = emptyUs / n / 1e3;
  state.counters["frame_ms_lava12_high"] = highUs / n / 1e3;
  state.counters["frame_ms_lava12_low"] = lowUs / n / 1e3;
  state.counters["fps_lava12_high"] = 1e6 / (highUs / n);
  state.counters["ratio_high_vs_empty"] = highUs / emptyUs;
  state.counters["ratio_high_vs_low"] = highUs / lowUs;
  state.counters["cpu_ms_empty"] = empty.cpuUs / n / 1e3;
  state.counters["cpu_ms_lava12_high"] = high.cpuUs / n / 1e3;
  state.counters["cpu_ms_lava12_low"] = low.cpuUs / n / 1e3;
  state.counters["effects_drawn"] = effects / n;
  state.counters["projectiles"] = projectiles / n;
}
BENCHMARK(BM_LavaFight12VsEmpty)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
