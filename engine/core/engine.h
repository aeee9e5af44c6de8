// One run of the game: owns the scenes, time, tasks, services, systems and application state, and
// runs frames. One engine at a time per thread; Engine::current() reaches it, so code written as
// static accessors finds its state here and every test starts clean. Main-thread only, except
// mainThread().Post() and tasks(). Game code posts through Component::PostBound/PostDelayed or a
// BoundPoster, so work never outlives the component it was posted for.
//
// Frame order: time -> Start (components new since the last frame) -> fixed steps (FixedUpdate,
// then systems' fixed step: physics, triggers) -> Update -> main-thread queue (then the delayed
// posts it brought, in due order) -> due invokes ->
// routines -> systems' animate phase (tweens, animators) -> LateUpdate -> OnGUI -> end-of-frame
// routines -> destruction -> pending scene load.
#pragma once

#include "engine/core/clock.h"
#include "engine/core/layers.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/scene_manager.h"
#include "engine/core/task_pool.h"
#include "engine/core/template.h"
#include "engine/core/time.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace engine {

struct EngineConfig {
  /// Null gives a real clock.
  std::shared_ptr<Clock> clock;
  int workerThreads = 2;
  /// Where the profile's files live; empty when the run keeps nothing on disk.
  std::filesystem::path profileDir;
  /// Seed of the engine's random generator.
  std::uint64_t seed = 5489u;
  /// Most fixed steps one frame runs; time beyond them is dropped so a stall cannot snowball.
  int maxFixedStepsPerFrame = 8;
};

/// Engine-wide machinery with a part in the frame (physics, tweens, animators). Created on first
/// use by Engine::System<T>() and destroyed after the scenes.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// After FixedUpdate, once per fixed step.
  virtual void FixedStep(float /*dt*/) {}
  /// After routines, once per frame.
  virtual void Animate(float /*dt*/) {}
  /// Lower runs first within a phase.
  virtual int order() const { return 0; }
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of this thread: the one running a frame, else the newest alive. A thread without
  /// one (a worker, a socket thread) gets a fatal error naming it, in every build.
  static Engine& current();
  static Engine* currentOrNull();

  /// One frame, in the order above.
  void RunFrame();
  /// Simulated clocks only: advance by `seconds`, let due background work finish (not what waits
  /// on the network), run a frame.
  void Step(float seconds);
  /// Sleeps what is left of the frame for the target frame rate (real clock, vSync off).
  void PaceFrame();
  /// True while RunFrame runs: false between frames, where only the front end feeds input.
  bool inFrame() const { return mInFrame; }
  /// Tells components the window gained or lost focus, then focusChanged's handlers.
  void SetApplicationFocus(bool focus);
  /// Emitted after the components heard of a focus change; main thread.
  Signal<bool> focusChanged;

  /// Pauses game time: the time scale reads 0 (no fixed steps, physics or scaled time) and delayed
  /// posts count game time only, so one due while paused runs as much later as the pause lasted.
  /// Resuming restores the time scale from before the pause. Unscaled tweens and the frame loop go
  /// on. Main thread.
  void SetPaused(bool paused);
  bool paused() const { return mPaused; }
  /// Clock time less the time spent paused: what delayed posts wait on.
  Duration GameClockNow() const;

  SceneManager& scenes() { return *mScenes; }
  Time& time() { return mTime; }
  Clock& clock() { return *mClock; }
  TaskPool& tasks() { return *mTasks; }
  MainThreadQueue& mainThread() { return *mMainThread; }
  /// The queue as held by posters on other threads: it outlives the engine while one holds it.
  std::shared_ptr<MainThreadQueue> mainThreadShared() { return mMainThread; }
  Resources& resources() { return mResources; }
  Layers& layers() { return mLayers; }
  RoutineScheduler& routines() { return mRoutines; }
  Random& random() { return mRandom; }
  /// The run's seed, for machinery that keeps its own stream (so it draws nothing from random()).
  std::uint64_t seed() const { return mConfig.seed; }
  const std::filesystem::path& profileDir() const { return mConfig.profileDir; }

  /// The engine system of type T, created on first use. Safe inside any phase: one created while
  /// the systems' phase runs joins the order when that pass ends.
  template <class T>
  T& System() {
    auto it = mSystems.find(typeid(T));
    if (it != mSystems.end()) return static_cast<T&>(*it->second);
    auto sys = std::make_unique<T>(*this);
    T& ref = *sys;
    EngineSystem* added = sys.get();
    mSystems.emplace(typeid(T), std::move(sys));
    AddSystem(added);
    return ref;
  }
  template <class T>
  T* FindSystem() {
    auto it = mSystems.find(typeid(T));
    return it == mSystems.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  /// Installs the service implementation for interface S (store, HTTP, device, ...).
  template <class S>
  void SetService(std::unique_ptr<S> service) {
    mServices[typeid(S)] = std::shared_ptr<void>(std::move(service));
  }
  /// The service for interface S; throws std::logic_error naming S when none is installed.
  template <class S>
  S& Service() {
    auto it = mServices.find(typeid(S));
    if (it == mServices.end()) {
      throw std::logic_error(std::string("no service installed for ") + typeid(S).name());
    }
    return *static_cast<S*>(it->second.get());
  }
  template <class S>
  bool HasService() const {
    return mServices.count(typeid(S)) != 0;
  }

  /// Application-wide state of type T (default-constructed on first use), kept for the whole run.
  template <class T>
  T& App() {
    auto it = mApp.find(typeid(T));
    if (it == mApp.end()) it = mApp.emplace(typeid(T), std::make_shared<T>()).first;
    return *static_cast<T*>(it->second.get());
  }

  /// Every live component of type T in the loaded scenes, in creation order.
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (Component* c : mComponents) {
      if (auto* t = Findable<T>(c, includeInactive)) out.push_back(t);
    }
    return out;
  }
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) {
    for (Component* c : mComponents) {
      if (auto* t = Findable<T>(c, includeInactive)) return t;
    }
    return nullptr;
  }

  // Used by Object, Component and SceneManager; not for game code.
  void RegisterComponent(Component& c);
  void ActivateComponent(Component& c);
  void DeactivateComponent(Component& c);
  void DestroyComponentNow(Component& c);
  void DestroyObjectNow(Object& o);
  void MarkForDestroy(Object& o, float delaySeconds);
  void MarkForDestroy(Component& c, float delaySeconds);
  /// Inside a batch, components are awoken when the outermost batch ends (templates, scenes).
  void BeginActivationBatch();
  void EndActivationBatch();
  bool inActivationBatch() const { return mBatchDepth > 0; }
  void DeferActivation(Component& c) { mBatchDeferred.push_back(Ref<Component>(c)); }
  void ScheduleInvoke(Component& owner, const InvokeKey& key, std::function<void()> fn, float first,
                      float every);
  void CancelInvokes(const Component& owner, const InvokeKey* key);
  bool HasInvokes(const Component& owner, const InvokeKey* key) const;
  std::uint64_t NextDelayedPostSeq() { return mDelayedPostSeq++; }
  /// A delayed post whose delay has fired (`due` on the game clock); run after this drain in
  /// (due, seq) order, or later when a pause put the due time off.
  void QueueDelayedPost(Duration due, std::uint64_t seq, std::function<void()> run) {
    mDelayedPostsReady.push_back({due, seq, std::move(run)});
  }
  /// Runs one engine callback, logging anything it throws as "EXCEPTION " + message (then where it
  /// came from). A template, so the per-frame callbacks of every component are not wrapped in a
  /// std::function each.
  template <class F>
  static void SafeCall(Component& c, const char* what, F&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      LogCallbackFailure(c, what, e.what());
    } catch (...) {
      LogCallbackFailure(c, what, nullptr);
    }
  }

 private:
  struct InvokeEntry {
    Component* owner;
    InvokeKey key;
    std::function<void()> fn;
    double due;
    float every;  // < 0: once
    std::uint64_t seq;
    bool cancelled = false;
  };
  struct ReadyPost {
    Duration due;
    std::uint64_t seq;
    std::function<void()> run;
  };
  struct DelayedDestroy {
    Ref<Object> object;
    Ref<Component> component;
    double due;
  };

  /// `c` as a T when lookups may see it: alive, in a loaded scene, active unless asked otherwise.
  template <class T>
  static T* Findable(Component* c, bool includeInactive) {
    if (c == nullptr || c->mDestroyed || !c->object().scene().isLoaded()) return nullptr;
    if (!includeInactive && !c->isActiveAndEnabled()) return nullptr;
    return dynamic_cast<T*>(c);
  }
  static void LogCallbackFailure(Component& c, const char* what, const char* message);
  template <class F>
  void ForEachLive(F&& f);
  void RunStarts();
  void RunInvokes();
  void RunDelayedDestroys();
  void RunReadyDelayedPosts();
  void DestroyMarked();
  void CompactComponents();
  void AddSystem(EngineSystem* s);
  template <class F>
  void ForEachSystem(F&& f);

  EngineConfig mConfig;
  std::shared_ptr<Clock> mClock;
  Time mTime;
  std::thread::id mOwnerThread;
  Layers mLayers;
  Random mRandom;
  Resources mResources;
  std::shared_ptr<MainThreadQueue> mMainThread = std::make_shared<MainThreadQueue>();
  std::unique_ptr<TaskPool> mTasks;
  std::map<std::type_index, std::shared_ptr<void>> mServices;
  std::map<std::type_index, std::shared_ptr<void>> mApp;
  std::map<std::type_index, std::unique_ptr<EngineSystem>> mSystems;
  std::vector<EngineSystem*> mSystemOrder;
  int mSystemPasses = 0;  // > 0 while a pass walks mSystemOrder
  std::vector<EngineSystem*> mSystemsAddedInPass;
  RoutineScheduler mRoutines{mTime};

  std::vector<Component*> mComponents;  // creation order; null where one was destroyed
  bool mComponentsHoles = false;
  std::vector<Ref<Component>> mPendingStart;
  std::vector<Ref<Component>> mBatchDeferred;
  int mBatchDepth = 0;
  std::vector<InvokeEntry> mInvokes;
  std::uint64_t mInvokeSeq = 0;
  std::vector<DelayedDestroy> mDelayedDestroys;
  std::vector<ReadyPost> mDelayedPostsReady;
  std::uint64_t mDelayedPostSeq = 0;
  std::vector<Ref<Object>> mMarkedObjects;
  std::vector<Ref<Component>> mMarkedComponents;
  double mFixedAccumulator = 0;
  bool mInFrame = false;
  bool mPaused = false;
  float mScaleBeforePause = 1;
  Duration mPausedSince{0};
  Duration mPausedTotal{0};  // clock time spent paused before the current pause
  Duration mLastPace{0};

  // Declared last: destroyed first, while everything its objects' callbacks reach still exists.
  std::unique_ptr<SceneManager> mScenes;
};

}  // namespace engine
