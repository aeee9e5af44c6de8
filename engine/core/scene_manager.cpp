/*
 * Swaps scenes in two steps: a request only fills one pending slot, and ApplyPendingLoads acts on
 * it at a frame boundary. A plain load is built and activated in that call; a background load is
 * built into a staging slot and activated by a later call. Build runs the registered builder, and
 * Activate destroys the old scene's objects before waking the new ones. LoadSceneNow does both at
 * once, bypassing the slots.
 */
#include "engine/core/scene_manager.h"

#include "engine/core/engine.h"
#include "engine/core/guard.h"

#include <stdexcept>

namespace engine {

SceneManager::SceneManager(Engine& engine)
    : mEngine(engine), mPersistent(std::make_unique<Scene>(engine, "DontDestroyOnLoad")) {
  mPersistent->mLoaded = true;
}

SceneManager::~SceneManager() { UnloadAll(); }

void SceneManager::Register(const std::string& name, SceneBuilder builder) {
  mBuilders[name] = std::move(builder);
}

bool SceneManager::IsRegistered(const std::string& name) const {
  return mBuilders.count(name) != 0;
}

// Checked when the load is requested, so the caller gets the exception and Build later finds the
// builder.
void SceneManager::RequireRegistered(const std::string& name) const {
  if (!IsRegistered(name)) throw std::invalid_argument("scene \"" + name + "\" is not registered");
}

void SceneManager::LoadScene(const std::string& name) {
  RequireRegistered(name);
  mPending = Pending{name, nullptr};
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  RequireRegistered(name);
  auto op = std::make_shared<AsyncOperation>();
  mPending = Pending{name, op};
  return op;
}

void SceneManager::LoadSceneNow(const std::string& name) {
  RequireRegistered(name);
  Activate(Build(name));
}

Scene* SceneManager::GetActiveScene() const { return mActive.get(); }

std::vector<Scene*> SceneManager::loadedScenes() const {
  std::vector<Scene*> out;
  if (mActive) out.push_back(mActive.get());
  out.push_back(mPersistent.get());
  return out;
}

Scene* SceneManager::creationScene() const { return mBuilding ? mBuilding : mActive.get(); }

std::unique_ptr<Scene> SceneManager::Build(const std::string& name) {
  auto scene = std::make_unique<Scene>(mEngine, name);
  // The previous value is kept so that a build started inside another builder hands
  // creationScene() back to the outer scene.
  Scene* previous = std::exchange(mBuilding, scene.get());
  // A half-built scene still loads, so the game shows what it has; the error names the scene.
  Guarded("building scene \"" + name + "\"", [&] { mBuilders.at(name)(*scene); });
  mBuilding = previous;
  return scene;
}

void SceneManager::Activate(std::unique_ptr<Scene> scene) {
  if (mActive) {
    Scene& old = *mActive;
    // Iterates over a returned vector of roots, not the scene's own list, which destruction
    // changes.
    for (auto& o : old.GetRootGameObjects()) mEngine.DestroyObjectNow(*o);
    sceneUnloaded.EmitGuarded("sceneUnloaded", old);
    mActive.reset();
  }
  mActive = std::move(scene);
  // Set before the batch, so components already find their scene active and loaded as they wake.
  mActive->mLoaded = true;
  // Awake and enable everything built, in creation order, as one batch.
  mEngine.BeginActivationBatch();
  for (auto& o : mActive->objects()) {
    for (auto& c : o->components()) mEngine.DeferActivation(*c);
  }
  mEngine.EndActivationBatch();
  sceneLoaded.EmitGuarded("sceneLoaded", *mActive, LoadSceneMode::Single);
}

// Staged work is handled before the pending request, so a scene staged below cannot switch until
// the next call.
void SceneManager::ApplyPendingLoads() {
  // A staged background load switches one boundary after it was built.
  if (mStaged && mStagedOp->allowSceneActivation) {
    auto op = std::move(mStagedOp);
    Activate(std::move(mStaged));
    op->mProgress = 1;
    op->mDone = true;
    op->completed.EmitGuarded("scene load completed", *op);
  }
  if (!mPending) return;
  // Emptied before building, so a load requested by a builder or a waking component survives for
  // the next call.
  Pending p = std::move(*mPending);
  mPending.reset();
  if (p.op) {
    if (mStaged) {
      // A newer background request replaces one still waiting to switch.
      for (auto& o : mStaged->GetRootGameObjects()) mEngine.DestroyObjectNow(*o);
      mStaged.reset();
    }
    mStaged = Build(p.name);
    mStagedOp = p.op;
    mStagedOp->mProgress = 0.9f;
  } else {
    Activate(Build(p.name));
  }
}

void SceneManager::UnloadAll() {
  for (Scene* s : {mStaged.get(), mActive.get(), mPersistent.get()}) {
    if (!s) continue;
    for (auto& o : s->GetRootGameObjects()) mEngine.DestroyObjectNow(*o);
  }
  // The persistent scene loses its objects but stays allocated, keeping persistentScene() valid.
  mStaged.reset();
  mActive.reset();
}

}  // namespace engine
