// "Ruins": broken walls and columns on old flagstones over grass; lava seeps through the cracks
// as terrain layer 2, which burns by itself, besides the tagged lava pools.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

void BuildRuinsScene(engine::Scene& scene) {
  ArenaLook look;
  look.level = game::LevelType::RUINS;
  look.layers = {{"Grass", {0.3f, 0.45f, 0.22f, 1}},
                 {"Flagstone", {0.52f, 0.5f, 0.45f, 1}},
                 {"Lava", {0.92f, 0.3f, 0.05f, 1}}};
  look.patches = {
      {1, {0, 0, 0}, 14}, {2, {-12, 0, 12}, 2.5f}, {2, {10, 0, -8}, 3}, {2, {-14, 0, -10}, 2.5f}};
  look.lavaLayer = 2;
  look.lavaPools = {{{4, 0, 6}, {4, 3}}, {{-10, 0, 0}, {3, 5}}};
  const engine::Color stone{0.6f, 0.57f, 0.5f, 1}, moss{0.42f, 0.48f, 0.36f, 1};
  look.obstacles = {
      {{-4, 1.5f, -6}, {1.2f, 3, 1.2f}, stone}, {{4, 1.5f, -6}, {1.2f, 3, 1.2f}, stone},
      {{-4, 1.5f, 14}, {1.2f, 3, 1.2f}, stone}, {{12, 1, 10}, {6, 2, 1}, moss},
      {{-16, 1, 8}, {1, 2, 7}, moss},           {{15, 0.8f, -5}, {1.6f, 1.6f, 1.6f}, stone, true}};
  look.rimColor = {0.45f, 0.43f, 0.38f, 1};
  look.sky = {0.45f, 0.55f, 0.68f, 1};
  BuildArena(scene, look);
}

}  // namespace content
