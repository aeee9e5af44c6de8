// "Lava": a basalt crater with glowing lava pools and ash patches. Only the lava meshes burn; the
// painted lava layer (index 1) only shows where they lie.
#include "content/scenes/arena.h"
#include "content/scenes/scenes.h"

namespace content {

ArenaLook LavaLook() {
  ArenaLook look;
  look.level = game::LevelType::LAVA;
  look.botAmount = 3;
  using engine::SurfaceMaterial;
  look.layers = {{"Basalt", {0.2f, 0.16f, 0.15f, 1}, SurfaceMaterial::Basalt},
                 {"Lava", {0.85f, 0.25f, 0.04f, 1}, SurfaceMaterial::Lava}};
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
  look.rimColor = {0.2f, 0.15f, 0.13f, 1};
  look.sky = {0.2f, 0.07f, 0.04f, 1};
  // A low, smoky sun through ash; the lava does most of the lighting.
  engine::EnvironmentSettings& env = look.environment;
  env.keyLightHeading = 215;
  env.keyLightElevation = 42;
  env.keyLightColor = {1.15f, 0.84f, 0.62f, 1};
  env.skyAmbient = {0.25f, 0.19f, 0.21f, 1};
  env.groundAmbient = {0.3f, 0.14f, 0.08f, 1};
  env.rimColor = {1.0f, 0.5f, 0.28f, 1};
  env.skyZenith = {0.07f, 0.03f, 0.04f, 1};
  env.skyHorizon = {0.5f, 0.17f, 0.07f, 1};
  env.cliffColor = {0.13f, 0.07f, 0.06f, 1};
  env.cliffHeight = 11;
  env.fogStart = 24;
  env.fogEnd = 85;
  env.fogMax = 0.6f;
  env.lavaLightColor = {1.0f, 0.42f, 0.1f, 1};
  env.lavaLightRange = 1.8f;
  env.exposure = 1.05f;
  env.saturation = 1.1f;
  env.contrast = 1.08f;
  env.tint = {1.04f, 0.98f, 0.94f, 1};
  env.bloomStrength = 1.0f;
  return look;
}

void BuildLavaScene(engine::Scene& scene) { BuildArena(scene, LavaLook()); }

}  // namespace content
