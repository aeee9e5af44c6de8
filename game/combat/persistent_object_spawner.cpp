/*
 * Creates a template's object once per engine. Awake checks a flag, spawns and then sets the flag,
 * which is kept in the engine's application state so that it outlives the spawner and is shared by
 * all of them.
 */
#include "game/combat/persistent_object_spawner.h"

#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace game {

namespace {
struct SpawnerState {
  bool hasSpawned = false;
};
}  // namespace

bool& PeristentObjectSpawner::hasSpawned() {
  return engine::Engine::current().App<SpawnerState>().hasSpawned;
}

void PeristentObjectSpawner::Awake() {
  if (hasSpawned()) return;
  SpawnPersistentObjects();
  // Also reached when the template did not load, so the error is logged once and later spawners do
  // not try again.
  hasSpawned() = true;
}

void PeristentObjectSpawner::SpawnPersistentObjects() {
  const engine::Template* t =
      engine::Engine::current().resources().LoadTemplate(persistentObjectTemplate);
  if (t == nullptr) {
    engine::Debug::LogError("no persistent object template at \"" + persistentObjectTemplate +
                            "\"");
    return;
  }
  engine::DontDestroyOnLoad(engine::Instantiate(*t));
}

}  // namespace game
