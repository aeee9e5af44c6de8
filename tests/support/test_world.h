// A small engine for tests: simulated clock, one scene built from a lambda, frame stepping.
#pragma once

#include "engine/core/console.h"
#include "engine/core/engine.h"

#include <functional>
#include <memory>
#include <string>

namespace testing_support {

class TestWorld {
 public:
  explicit TestWorld(int workerThreads = 2)
      : clock(std::make_shared<engine::SimulatedClock>()), engine(Config(clock, workerThreads)) {}

  /// Registers `name` with `build` and loads it now.
  engine::Scene& Load(const std::string& name, std::function<void(engine::Scene&)> build = {}) {
    engine.scenes().Register(name, [build](engine::Scene& s) {
      if (build) build(s);
    });
    engine.scenes().LoadSceneNow(name);
    return *engine.scenes().GetActiveScene();
  }

  /// Runs `frames` frames of `dt` seconds each.
  void Frames(int frames, float dt = 0.02f) {
    for (int i = 0; i < frames; ++i) engine.Step(dt);
  }

  std::shared_ptr<engine::SimulatedClock> clock;
  engine::Engine engine;

 private:
  static engine::EngineConfig Config(std::shared_ptr<engine::SimulatedClock> c, int threads) {
    engine::EngineConfig cfg;
    cfg.clock = std::move(c);
    cfg.workerThreads = threads;
    return cfg;
  }
};

}  // namespace testing_support
