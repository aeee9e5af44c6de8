// "Oasis": desert sand around a grassy pool of water; lava pits are terrain layer 2 (they burn by
// themselves) under tagged lava meshes.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

void BuildOasisScene(engine::Scene& scene) {
  ArenaLook look;
  look.level = game::LevelType::OASIS;
  using engine::SurfaceMaterial;
  look.layers = {{"Sand", {0.86f, 0.74f, 0.5f, 1}, SurfaceMaterial::Sand},
                 {"Grass", {0.4f, 0.6f, 0.25f, 1}, SurfaceMaterial::Grass},
                 {"Lava", {0.95f, 0.32f, 0.05f, 1}, SurfaceMaterial::Lava},
                 {"Water", {0.2f, 0.5f, 0.75f, 1}, SurfaceMaterial::Water}};
  look.patches = {
      {1, {0, 0, 2}, 9}, {3, {0, 0, 2}, 5}, {2, {14, 0, -12}, 3}, {2, {-17, 0, 8}, 2.5f}};
  look.lavaLayer = 2;
  look.lavaPools = {{{-12, 0, -6}, {4, 4}}, {{12, 0, 10}, {3, 4}}};
  const engine::Color palm{0.45f, 0.32f, 0.18f, 1}, rock{0.7f, 0.58f, 0.4f, 1};
  const auto bark = SurfaceMaterial::Bark;
  look.obstacles = {{{-6, 2, 8}, {0.8f, 4, 0.8f}, palm, false, bark},
                    {{6, 2, 8}, {0.8f, 4, 0.8f}, palm, false, bark},
                    {{7, 2, -4}, {0.8f, 4, 0.8f}, palm, false, bark},
                    {{-16, 1.2f, -2}, {2.4f, 2.4f, 2.4f}, rock, true},
                    {{17, 1, -7}, {3, 2, 2}, rock},
                    {{0, 1, -15}, {2, 2, 2}, rock, true}};
  look.rimColor = {0.72f, 0.6f, 0.42f, 1};
  look.sky = {0.55f, 0.75f, 0.92f, 1};
  // Midday in the desert: a high, hot sun, warm bounce from the sand, mesas in the haze.
  engine::EnvironmentSettings& env = look.environment;
  env.keyLightHeading = 115;
  env.keyLightElevation = 55;
  env.keyLightColor = {1.05f, 0.97f, 0.84f, 1};
  env.skyAmbient = {0.42f, 0.5f, 0.62f, 1};
  env.groundAmbient = {0.42f, 0.34f, 0.24f, 1};
  env.rimColor = {1.0f, 0.88f, 0.65f, 1};
  env.skyZenith = {0.18f, 0.42f, 0.78f, 1};
  env.skyHorizon = {0.9f, 0.84f, 0.7f, 1};
  env.cliffColor = {0.7f, 0.5f, 0.34f, 1};
  env.cliffHeight = 6;
  env.fogStart = 30;
  env.fogEnd = 100;
  env.fogMax = 0.45f;
  env.exposure = 0.92f;
  env.saturation = 1.1f;
  env.contrast = 1.06f;
  env.tint = {1.04f, 1.0f, 0.93f, 1};
  BuildArena(scene, look);
}

}  // namespace content
