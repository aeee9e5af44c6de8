// "Tutorial": the Lava arena in tutorial mode, for a tutorial started on its own; the menu's
// tutorial button plays "Lava" with the tutorial chosen instead.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

void BuildTutorialScene(engine::Scene& scene) {
  ArenaLook look = LavaLook();
  look.tutorial = true;
  BuildArena(scene, look);
}

}  // namespace content
