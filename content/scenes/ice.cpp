// "Ice": a frozen lake in snow with frost rocks; the few open lava vents are tagged meshes.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

// Fills an ArenaLook with the frozen level's terrain, vents, obstacles and lighting, then hands it
// to BuildArena to turn into objects. A field left unset keeps the struct's default: one bot in
// the first wave, embers over the pools, no tutorial, and lavaLayer at -1, so no lava layer is
// painted under the vents.
void BuildIceScene(engine::Scene& scene) {
  ArenaLook look;
  look.level = game::LevelType::ICE;
  using engine::SurfaceMaterial;
  look.layers = {{"Snow", {0.86f, 0.9f, 0.95f, 1}, SurfaceMaterial::Snow},
                 {"Ice", {0.55f, 0.75f, 0.92f, 1}, SurfaceMaterial::Ice}};
  // The leading 1 is an index into the layers above: ice laid over the snow, which as layer 0
  // covers everything first. Reordering the layers means renumbering these.
  look.patches = {{1, {0, 0, 0}, 11}, {1, {-14, 0, 12}, 5}, {1, {15, 0, -10}, 6}};
  look.lavaPools = {{{-12, 0, -8}, {4, 4}}, {{11, 0, 9}, {5, 3}}, {{0, 0, 16}, {3, 3}}};
  look.lavaColor = {1.0f, 0.45f, 0.1f, 1};
  const engine::Color frost{0.62f, 0.7f, 0.8f, 1}, stone{0.4f, 0.44f, 0.52f, 1};
  const auto ice = SurfaceMaterial::Ice;
  // A centre's y is about half the height, which rests the rock on y = 0: 1.5 for a height of 3.
  look.obstacles = {{{-5, 1.5f, 6}, {1.4f, 3, 1.4f}, frost, false, ice},
                    {{7, 1, -4}, {2.2f, 2.2f, 2.2f}, stone, true},
                    {{-15, 1.2f, 5}, {3, 2.4f, 1.4f}, frost, false, ice},
                    {{14, 2, 2}, {1.4f, 4, 1.4f}, frost, false, ice},
                    {{-3, 1, -14}, {2, 2, 2}, stone, true}};
  look.rimColor = {0.7f, 0.76f, 0.84f, 1};
  look.rimMaterial = SurfaceMaterial::Snow;
  look.sky = {0.55f, 0.68f, 0.82f, 1};
  // A cold, clear morning: low sun, blue shadows, snowy peaks all around.
  engine::EnvironmentSettings& env = look.environment;
  env.keyLightHeading = 150;
  env.keyLightElevation = 36;
  env.keyLightColor = {0.98f, 0.96f, 0.92f, 1};
  env.skyAmbient = {0.42f, 0.5f, 0.66f, 1};
  env.groundAmbient = {0.36f, 0.4f, 0.48f, 1};
  env.rimColor = {0.55f, 0.72f, 1.0f, 1};
  env.skyZenith = {0.2f, 0.38f, 0.66f, 1};
  env.skyHorizon = {0.74f, 0.83f, 0.92f, 1};
  env.cliffColor = {0.62f, 0.68f, 0.78f, 1};
  env.cliffHeight = 10;
  env.fogStart = 26;
  env.fogEnd = 95;
  env.fogMax = 0.5f;
  env.exposure = 0.9f;
  env.saturation = 0.95f;
  env.contrast = 1.06f;
  env.tint = {0.96f, 1.0f, 1.05f, 1};
  env.bloomStrength = 0.7f;
  BuildArena(scene, look);
}

}  // namespace content
