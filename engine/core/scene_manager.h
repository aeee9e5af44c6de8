// Scenes by name. A load replaces the active scene at the end of the frame that asked for it
// (objects kept with DontDestroyOnLoad stay); a background load builds the new scene at one frame
// boundary and switches at a later one, reporting progress meanwhile. sceneLoaded fires after the
// new scene's objects are awake. Main-thread only.
#pragma once

#include "engine/core/scene.h"
#include "engine/core/signal.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

enum class LoadSceneMode { Single };

/// The progress of a background scene load.
class AsyncOperation {
 public:
  /// 0 when asked, 0.9 once built and waiting to switch, 1 when done.
  float progress() const { return mProgress; }
  bool isDone() const { return mDone; }
  /// While false, a built scene waits at 0.9 instead of switching.
  bool allowSceneActivation = true;
  Signal<AsyncOperation&> completed;

 private:
  friend class SceneManager;
  float mProgress = 0;
  bool mDone = false;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  void Register(const std::string& name, SceneBuilder builder);
  bool IsRegistered(const std::string& name) const;

  /// Replaces the active scene by `name` at the end of this frame. Throws std::invalid_argument
  /// for a name that is not registered. A later request in the same frame wins.
  void LoadScene(const std::string& name);
  /// Builds `name` at the next frame boundary and switches to it at the one after.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  /// Loads `name` now, outside the frame loop (start-up and tests).
  void LoadSceneNow(const std::string& name);

  /// The scene objects are created in by default; null before the first load.
  Scene* GetActiveScene() const;
  /// The scene of objects kept across loads.
  Scene& persistentScene() { return *mPersistent; }
  /// Loaded scenes: the active one, then the persistent one.
  std::vector<Scene*> loadedScenes() const;

  Signal<Scene&, LoadSceneMode> sceneLoaded;
  Signal<Scene&> sceneUnloaded;

  /// The engine calls this at the end of each frame.
  void ApplyPendingLoads();
  /// Scene that new objects go to: the one being built, else the active one.
  Scene* creationScene() const;
  void UnloadAll();

 private:
  struct Pending {
    std::string name;
    std::shared_ptr<AsyncOperation> op;  // null for a plain LoadScene
  };
  void RequireRegistered(const std::string& name) const;
  std::unique_ptr<Scene> Build(const std::string& name);
  void Activate(std::unique_ptr<Scene> scene);

  Engine& mEngine;
  std::map<std::string, SceneBuilder> mBuilders;
  std::unique_ptr<Scene> mActive;
  std::unique_ptr<Scene> mPersistent;
  std::optional<Pending> mPending;
  std::unique_ptr<Scene> mStaged;  // built by a background load, waiting to switch
  std::shared_ptr<AsyncOperation> mStagedOp;
  Scene* mBuilding = nullptr;
};

}  // namespace engine
