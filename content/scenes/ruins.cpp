// "Ruins": broken walls and columns on old flagstones over grass; lava seeps through the cracks
// as terrain layer 2, which burns by itself, besides the tagged lava pools.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

// Fills a local ArenaLook step by step and passes it to BuildArena last, so a setting written
// after that call would come too late for this arena.
void BuildRuinsScene(engine::Scene& scene) {
  ArenaLook look;
  look.level = game::LevelType::RUINS;
  using engine::SurfaceMaterial;
  // The order matters: patches and lavaLayer refer to these entries by index, 0 for grass, 1 for
  // flagstone, 2 for lava. Inserting a layer before lava means renumbering both.
  look.layers = {{"Grass", {0.3f, 0.45f, 0.22f, 1}, SurfaceMaterial::Grass},
                 {"Flagstone", {0.52f, 0.5f, 0.45f, 1}, SurfaceMaterial::Flagstone},
                 {"Lava", {0.92f, 0.3f, 0.05f, 1}, SurfaceMaterial::Lava}};
  look.patches = {
      {1, {0, 0, 0}, 14}, {2, {-12, 0, 12}, 2.5f}, {2, {10, 0, -8}, 3}, {2, {-14, 0, -10}, 2.5f}};
  look.lavaLayer = 2;
  look.lavaPools = {{{4, 0, 6}, {4, 3}}, {{-10, 0, 0}, {3, 5}}};
  const engine::Color stone{0.6f, 0.57f, 0.5f, 1}, moss{0.42f, 0.48f, 0.36f, 1};
  const auto cut = SurfaceMaterial::Masonry;
  // Each centre height is half the obstacle's height, which puts its foot at zero: a column 3 tall
  // sits at 1.5, a wall 2 tall at 1. Change the two together. The last entry names no material and
  // keeps the default.
  look.obstacles = {{{-4, 1.5f, -6}, {1.2f, 3, 1.2f}, stone, false, cut},
                    {{4, 1.5f, -6}, {1.2f, 3, 1.2f}, stone, false, cut},
                    {{-4, 1.5f, 14}, {1.2f, 3, 1.2f}, stone, false, cut},
                    {{12, 1, 10}, {6, 2, 1}, moss, false, cut},
                    {{-16, 1, 8}, {1, 2, 7}, moss, false, cut},
                    {{15, 0.8f, -5}, {1.6f, 1.6f, 1.6f}, stone, true}};
  look.rimColor = {0.45f, 0.43f, 0.38f, 1};
  look.rimMaterial = cut;
  look.sky = {0.45f, 0.55f, 0.68f, 1};
  // Late afternoon: a golden, low sun over green hills.
  engine::EnvironmentSettings& env = look.environment;
  env.keyLightHeading = 240;
  env.keyLightElevation = 34;
  env.keyLightColor = {1.05f, 0.88f, 0.66f, 1};
  env.skyAmbient = {0.4f, 0.45f, 0.55f, 1};
  env.groundAmbient = {0.27f, 0.29f, 0.2f, 1};
  // Separate from look.rimColor above: this one belongs to the environment settings.
  env.rimColor = {0.95f, 0.8f, 0.55f, 1};
  env.skyZenith = {0.27f, 0.42f, 0.66f, 1};
  env.skyHorizon = {0.86f, 0.76f, 0.6f, 1};
  env.cliffColor = {0.3f, 0.38f, 0.28f, 1};
  env.cliffHeight = 7;
  env.fogStart = 26;
  env.fogEnd = 95;
  env.fogMax = 0.55f;
  env.saturation = 1.05f;
  env.contrast = 1.05f;
  env.tint = {1.03f, 1.0f, 0.95f, 1};
  BuildArena(scene, look);
}

}  // namespace content
