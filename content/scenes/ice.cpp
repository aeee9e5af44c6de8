// "Ice": a frozen lake in snow with frost rocks; the few open lava vents are tagged meshes.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

// Fields not set here keep their defaults: the first wave has one bot, embers rise over the vents,
// and lavaLayer stays -1, so no lava is painted under the meshes.
void BuildIceScene(engine::Scene& scene) {
  ArenaLook look;
  look.level = game::LevelType::ICE;
  look.layers = {{"Snow", {0.86f, 0.9f, 0.95f, 1}}, {"Ice", {0.55f, 0.75f, 0.92f, 1}}};
  // The first number is an index into the layers above, so 1 paints ice over the snow that covers
  // everything at first.
  look.patches = {{1, {0, 0, 0}, 11}, {1, {-14, 0, 12}, 5}, {1, {15, 0, -10}, 6}};
  look.lavaPools = {{{-12, 0, -8}, {4, 4}}, {{11, 0, 9}, {5, 3}}, {{0, 0, 16}, {3, 3}}};
  look.lavaColor = {1.0f, 0.45f, 0.1f, 1};
  const engine::Color frost{0.62f, 0.7f, 0.8f, 1}, stone{0.4f, 0.44f, 0.52f, 1};
  look.obstacles = {{{-5, 1.5f, 6}, {1.4f, 3, 1.4f}, frost},
                    {{7, 1, -4}, {2.2f, 2.2f, 2.2f}, stone, true},
                    {{-15, 1.2f, 5}, {3, 2.4f, 1.4f}, frost},
                    {{14, 2, 2}, {1.4f, 4, 1.4f}, frost},
                    {{-3, 1, -14}, {2, 2, 2}, stone, true}};
  look.rimColor = {0.7f, 0.76f, 0.84f, 1};
  look.sky = {0.55f, 0.68f, 0.82f, 1};
  BuildArena(scene, look);
}

}  // namespace content
