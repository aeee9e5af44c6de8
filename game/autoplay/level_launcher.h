// LevelLauncher starts a named level the way a player does in an unattended run: once the menu's
// application controller has started (server link, profile), it calls LoadPlayGroundScene. Lives
// on an object kept across scene loads; main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/signal.h"

#include <string>

namespace engine {
class Engine;
}

namespace game {

class LevelLauncher : public engine::Component {
 public:
  /// Makes the persistent launcher for `level` ("Lava", "Tutorial", ...) in the active scene.
  static LevelLauncher& Install(engine::Engine& engine, std::string level);

  std::string level;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  engine::ScopedConnection mSceneLoaded;
  int mMenuLoadedFrame = -1;
};

}  // namespace game
