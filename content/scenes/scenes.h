// The builders of the game's scenes, one per file under content/scenes/.
#pragma once

#include <string>

namespace engine {
class Scene;
}

namespace content {

/// "Loading": opens LoadingManager's scene in the background, with a progress bar.
void BuildLoadingScene(engine::Scene& scene);
/// "Menu": the application controller, the event bus and the start-up widgets.
void BuildMenuScene(engine::Scene& scene);
/// The level arenas and the tutorial played on its own.
void BuildLavaScene(engine::Scene& scene);
void BuildIceScene(engine::Scene& scene);
void BuildRuinsScene(engine::Scene& scene);
void BuildOasisScene(engine::Scene& scene);
void BuildTutorialScene(engine::Scene& scene);

/// The level scene names, in the level slider's order.
inline constexpr const char* kLevelScenes[] = {"Lava", "Ice", "Ruins", "Oasis"};

struct SceneEntry {
  const char* name;
  void (*build)(engine::Scene&);
};
/// Every scene the game registers.
inline constexpr SceneEntry kScenes[] = {
    {"Loading", BuildLoadingScene},  {"Menu", BuildMenuScene},   {"Lava", BuildLavaScene},
    {"Ice", BuildIceScene},          {"Ruins", BuildRuinsScene}, {"Oasis", BuildOasisScene},
    {"Tutorial", BuildTutorialScene}};

}  // namespace content
