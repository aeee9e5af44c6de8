// One frame of the Lava level (logic and physics, nothing drawn) with 12, 100 and 500 bots
// fighting. The three worlds run interleaved in one loop, so the ratios compare like with like on
// a shared machine; the per-doubling figure is the cost growth each time the bots double.
// Bots are made nearly unkillable so each world keeps its size for the whole run.
#include "content/content.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/platform/memory_store.h"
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
#include <memory>

#include "bench/sim_world.h"

namespace {

constexpr float kFrameSeconds = 1.0f / 60;

/// Who stands in for the player: the level's own player template (idle), nobody, or that player
/// played by the autoplay driver through its sticks with two spells.
enum class Player { Idle, None, Autoplay, AutoplayNoSpells };

class LavaWorld {
 public:
  explicit LavaWorld(int bots, Player player = Player::Idle) : mEngine(bench::SimulatedConfig(1)) {
    mEngine.SetService<engine::KeyValueStore>(std::make_unique<engine::MemoryStore>());
    content::RegisterAll(mEngine);
    if (player == Player::Autoplay) {
      const engine::Resources& res = mEngine.resources();
      game::AutoHostClient::ActiveSpells() = {
          res.LoadShared<game::Spell>("Spells/Fireball/Fireball"),
          res.LoadShared<game::Spell>("Spells/Frostbolt/Frostbolt")};
    }
    mEngine.scenes().LoadSceneNow("Lava");
    if (player == Player::Autoplay || player == Player::AutoplayNoSpells) {
      game::AutoplayDriver::Install(mEngine);
    }
    auto* level =
        engine::Object::FindWithTag(game::tags::kLevelManager)->GetComponent<game::LevelManager>();
    level->botAmount = 0;  // the bots below are the whole fight
    mEngine.Step(kFrameSeconds);
    if (player == Player::None) {
      if (engine::Object* p = engine::Object::FindWithTag("Player")) engine::DestroyImmediate(*p);
    }
    const engine::Template* bot = mEngine.resources().LoadTemplate("Characters/Bot");
    // Rings around the centre, inside the rim, a couple of units apart.
    for (int i = 0; i < bots; ++i) {
      const float ring = 4.0f + 2.0f * static_cast<float>(i % 9);
      const float angle = static_cast<float>(i) * 2.39996f;
      engine::Instantiate(*bot, {ring * std::cos(angle), 0.2f, ring * std::sin(angle)},
                          engine::Quat(1, 0, 0, 0));
    }
    mEngine.Step(kFrameSeconds);
    for (game::Health* h : mEngine.FindObjectsOfType<game::Health>()) {
      h->maxHealth = 1 << 28;
      h->RefreshHealth();
    }
    for (int i = 0; i < 120; ++i) mEngine.Step(kFrameSeconds);  // into the fight
  }

  /// Projectiles flying now: the fight is on.
  int Projectiles() {
    return static_cast<int>(mEngine.FindObjectsOfType<game::Projectile>().size());
  }

  double Frame() {
    auto& clock = static_cast<engine::SimulatedClock&>(mEngine.clock());
    clock.AdvanceSeconds(kFrameSeconds);
    mEngine.tasks().WaitIdle();
    const auto t0 = std::chrono::steady_clock::now();
    mEngine.RunFrame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  engine::Engine mEngine;
};

void BM_LavaFrameScaling(benchmark::State& state) {
  // One engine per thread at a time: each world is made current for its own frames.
  LavaWorld w12(12);
  LavaWorld w100(100);
  LavaWorld w500(500);
  double t12 = 0, t100 = 0, t500 = 0;
  double flying12 = 0, flying100 = 0, flying500 = 0;
  for (auto _ : state) {
    t12 += w12.Frame();
    t100 += w100.Frame();
    t500 += w500.Frame();
    state.PauseTiming();
    flying12 += w12.Projectiles();
    flying100 += w100.Projectiles();
    flying500 += w500.Projectiles();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms_12"] = t12 / n / 1e6;
  state.counters["frame_ms_100"] = t100 / n / 1e6;
  state.counters["frame_ms_500"] = t500 / n / 1e6;
  state.counters["projectiles_12"] = flying12 / n;
  state.counters["projectiles_100"] = flying100 / n;
  state.counters["projectiles_500"] = flying500 / n;
  state.counters["per_doubling_12_to_100"] = std::pow(t100 / t12, 1 / std::log2(100.0 / 12));
  state.counters["per_doubling_100_to_500"] = std::pow(t500 / t100, 1 / std::log2(5.0));
}
BENCHMARK(BM_LavaFrameScaling)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What playing costs in a 12-bot fight: the player played by the autoplay driver (moving,
// aiming with the line and the reticle, casting) against the same level with its player standing
// idle, as the level's own frame is measured above; the driver walking a player who has no spells;
// and, for scale, nobody in the player's place.
void BM_LavaFramePlayerCost(benchmark::State& state) {
  LavaWorld none(12, Player::None);
  LavaWorld idle(12, Player::Idle);
  LavaWorld played(12, Player::Autoplay);
  LavaWorld walked(12, Player::AutoplayNoSpells);
  double tNone = 0, tIdle = 0, tPlayed = 0, tWalked = 0;
  for (auto _ : state) {
    tNone += none.Frame();
    tIdle += idle.Frame();
    tPlayed += played.Frame();
    tWalked += walked.Frame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms_no_player"] = tNone / n / 1e6;
  state.counters["frame_ms_idle_player"] = tIdle / n / 1e6;
  state.counters["frame_ms_autoplayed"] = tPlayed / n / 1e6;
  state.counters["autoplay_over_idle"] = tPlayed / tIdle;
  state.counters["autoplay_over_no_player"] = tPlayed / tNone;
  // Without spells the driver only walks the player: its own cost and the controller's, without
  // the projectiles and effects its casts add to the fight.
  state.counters["autoplay_walking_over_idle"] = tWalked / tIdle;
}
BENCHMARK(BM_LavaFramePlayerCost)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
