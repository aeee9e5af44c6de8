/*
 * Builds the loading screen and gives its main component a bar running from 0 to 1 and a label in
 * percent, which that component can then update.
 */
#include "content/scenes/scenes.h"
#include "content/ui_kit.h"
#include "engine/core/scene.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/shell/loading_manager.h"

namespace content {

void BuildLoadingScene(engine::Scene& scene) {
  auto& main = scene.CreateObject("LoadingSceneMain").AddComponent<game::LoadingSceneMain>();
  engine::Object& canvas = ui::Canvas(scene, "Canvas");
  main.progressBar = &ui::Slider(canvas, "Progress", {0, -200}, {800, 40}, 0, 1, false);
  main.progressText = &ui::Label(canvas, "ProgressText", {0, -140}, {800, 60}, "Loading 0%", 40);
}

}  // namespace content
