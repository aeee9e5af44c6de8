// PeristentObjectSpawner: creates one object that survives scene loads, once per run: the first
// spawner made in the run instantiates its template, every later one (in any scene) creates
// nothing. The "spawned" flag is application-wide state. Main-thread only.
#pragma once

#include "engine/core/component.h"

#include <string>

namespace game {

class PeristentObjectSpawner : public engine::Component {
 public:
  /// Whether this run has spawned its persistent object.
  static bool& hasSpawned();

  // Scene configuration.
  /// Resource path of the persistent object's template.
  std::string persistentObjectTemplate;

  void Awake() override;

 private:
  void SpawnPersistentObjects();
};

}  // namespace game
