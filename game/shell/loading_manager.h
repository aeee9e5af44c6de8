// The hand-over between scenes: the name of the scene the loading scene opens next, and the
// loading scene's component that opens it in the background. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <memory>
#include <string>

namespace engine {
class AsyncOperation;
class Slider;
class Text;
}  // namespace engine

namespace game {

class LoadingManager {
 public:
  /// The scene "Loading" opens; "Menu" until someone sets another.
  static std::string& sceneToLoad();
};

class LoadingSceneMain : public engine::Component {
 public:
  /// Optional progress display: a 0..1 bar and a percentage text.
  engine::Ref<engine::Slider> progressBar;
  engine::Ref<engine::Text> progressText;

  void Awake() override;
  /// Starts the background load of LoadingManager::sceneToLoad() when it is set.
  void Start() override;
  /// Shows the load's progress.
  void Update() override;
  /// The running load, for a progress display; null before Start or with nothing to load.
  const std::shared_ptr<engine::AsyncOperation>& operation() const { return mOperation; }

 private:
  std::shared_ptr<engine::AsyncOperation> mOperation;
};

}  // namespace game
