// Short sound effects: a clip played once through the engine's AudioService, by asset path.
// Batch runs (headless, tests) and engines without audio play nothing. Main-thread only.
#pragma once

#include "engine/core/component.h"

#include <string>

namespace engine {

class Engine;

/// Plays the AudioClip asset at `path` once at `volume` (0..1); false when nothing plays.
bool PlayOneShot(Engine& engine, const std::string& path, float volume = 1);

/// Plays `clipPath` once when its object starts: the cast sound on a spell's projectile.
class OneShotSound : public Component {
 public:
  OneShotSound() = default;
  explicit OneShotSound(std::string path, float v = 1) : clipPath(std::move(path)), volume(v) {}

  std::string clipPath;
  float volume = 1;

  void Start() override;
};

}  // namespace engine
