#include "content/content.h"

#include "content/scenes/scenes.h"
#include "content/spells.h"
#include "content/templates/player_controls.h"
#include "engine/core/engine.h"

namespace content {

void RegisterAll(engine::Engine& engine) {
  engine.layers().Define(8, "Hitable");
  engine.layers().Define(9, "HitablePlayer");
  RegisterSpells(engine);
  RegisterPlayerControls(engine);

  auto& scenes = engine.scenes();
  scenes.Register("Loading", BuildLoadingScene);
  scenes.Register("Menu", BuildMenuScene);
  for (const char* level : kLevelScenes) scenes.Register(level, BuildLevelPlaceholder);
}

}  // namespace content
