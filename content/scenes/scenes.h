// The builders of the game's scenes, one per file under content/scenes/.
#pragma once

#include "game/core/scene_names.h"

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

struct SceneEntry {
  const char* name;
  void (*build)(engine::Scene&);
};
/// Every scene the game registers.
inline constexpr SceneEntry kScenes[] = {
    {game::scenes::kLoading, BuildLoadingScene},  {game::scenes::kMenu, BuildMenuScene},
    {game::scenes::kLava, BuildLavaScene},        {game::scenes::kIce, BuildIceScene},
    {game::scenes::kRuins, BuildRuinsScene},      {game::scenes::kOasis, BuildOasisScene},
    {game::scenes::kTutorial, BuildTutorialScene}};

}  // namespace content
