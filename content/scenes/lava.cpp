// "Lava": a basalt crater with glowing lava pools and ash patches. Only the lava meshes burn; the
// painted lava layer (index 1) only shows where they lie.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

ArenaLook LavaLook() {
  ArenaLook look;
  look.level = game::LevelType::LAVA;
  look.botAmount = 3;
  look.layers = {{"Basalt", {0.17f, 0.13f, 0.12f, 1}}, {"Lava", {0.85f, 0.25f, 0.04f, 1}}};
  look.lavaLayer = 1;
  look.lavaPools = {{{-8, 0, 4}, {7, 5}},    {{9, 0, -3}, {5, 8}}, {{2, 0, 12}, {6, 3}},
                    {{-15, 0, -12}, {6, 6}}, {{20, 0, 8}, {4, 4}}, {{-2, 0, -4}, {3, 2}}};
  look.lavaColor = {1.0f, 0.38f, 0.05f, 1};
  const engine::Color rock{0.27f, 0.21f, 0.19f, 1}, dark{0.12f, 0.1f, 0.1f, 1};
  look.obstacles = {
      {{-4, 1.5f, 9}, {1.6f, 3, 1.6f}, rock},           {{6, 1, 8}, {2.4f, 2.4f, 2.4f}, dark, true},
      {{-12, 1.2f, -2}, {3, 2.4f, 1.4f}, rock},         {{12, 2, -12}, {1.6f, 4, 1.6f}, rock},
      {{3, 0.9f, -14}, {1.8f, 1.8f, 1.8f}, dark, true}, {{-20, 1.5f, 10}, {2, 3, 4}, rock},
      {{21, 1.2f, -7}, {2.6f, 2.6f, 2.6f}, dark, true}};
  look.rimColor = {0.14f, 0.1f, 0.09f, 1};
  look.sky = {0.2f, 0.07f, 0.04f, 1};
  return look;
}

void BuildLavaScene(engine::Scene& scene) { BuildArena(scene, LavaLook()); }

}  // namespace content
