// A benchmark world: an engine on a simulated clock with one scene, so a frame's cost is the
// work alone and two worlds can run interleaved in one loop for a same-run ratio.
#pragma once

#include "engine/core/engine.h"

#include <functional>
#include <memory>
#include <utility>

namespace bench {

inline engine::EngineConfig SimulatedConfig(int workerThreads = 1) {
  engine::EngineConfig cfg;
  cfg.clock = std::make_shared<engine::SimulatedClock>();
  cfg.workerThreads = workerThreads;
  return cfg;
}

class SimWorld {
 public:
  explicit SimWorld(std::function<void(engine::Scene&)> build) : engine(SimulatedConfig()) {
    engine.scenes().Register("Bench", std::move(build));
    engine.scenes().LoadSceneNow("Bench");
  }
  engine::Engine engine;
};

}  // namespace bench
