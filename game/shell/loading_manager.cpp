/*
 * Keeps the next scene's name as per-engine state, starting with the menu, and loads that scene in
 * the background. Callers assign through the reference sceneToLoad returns, before Start reads it.
 * Update then polls the operation Start kept; an empty name leaves none, and the display stays
 * untouched.
 */
#include "game/shell/loading_manager.h"

#include "engine/core/engine.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/core/scene_names.h"

#include <cmath>

namespace game {
namespace {

struct LoadingState {
  std::string sceneToLoad = scenes::kMenu;
};

}  // namespace

std::string& LoadingManager::sceneToLoad() {
  return engine::Engine::current().App<LoadingState>().sceneToLoad;
}

void LoadingSceneMain::Awake() {
  auto& time = object().engine().time();
  time.vSyncCount = 0;
  time.targetFrameRate = 60;
}

void LoadingSceneMain::Start() {
  const std::string& next = LoadingManager::sceneToLoad();
  if (next.empty()) return;
  mOperation = object().engine().scenes().LoadSceneAsync(next);
}

}  // namespace game

namespace game {

void LoadingSceneMain::Update() {
  if (!mOperation) return;
  const float progress = mOperation->progress();
  if (engine::Slider* bar = progressBar.get()) bar->SetValueWithoutNotify(progress);
  if (engine::Text* text = progressText.get()) {
    // Rounded to the nearest whole percent: 0.456 shows as 46%.
    text->text = "Loading " + std::to_string(static_cast<int>(std::lround(progress * 100))) + "%";
  }
}

}  // namespace game
