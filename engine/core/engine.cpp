#include "engine/core/engine.h"

#include "engine/core/check.h"
#include "engine/core/console.h"
#include "engine/core/guard.h"

#include <algorithm>
#include <cassert>
#include <thread>

// [SECTION] Life
// [SECTION] Callbacks
// [SECTION] Destruction
// [SECTION] Invokes
// [SECTION] Frame

namespace engine {
namespace {

thread_local Engine* gCurrent = nullptr;
// Engines alive on this thread in creation order; they may be destroyed in any order.
thread_local std::vector<Engine*> gAlive;

}  // namespace

// [SECTION] Life

Engine::Engine(EngineConfig config)
    : mConfig(std::move(config)),
      mClock(mConfig.clock ? mConfig.clock : std::make_shared<RealClock>()),
      mTime(*mClock),
      mOwnerThread(std::this_thread::get_id()),
      mRandom(mConfig.seed) {
  gAlive.push_back(this);
  gCurrent = this;
  mTasks = std::make_unique<TaskPool>(*mClock, mConfig.workerThreads);
  mScenes = std::make_unique<SceneManager>(*this);
  mLastPace = mClock->Now();
}

Engine::~Engine() {
  // Background work first (it may post to us), then the scenes (their callbacks may reach
  // systems and services), then systems in reverse order of creation.
  mTasks->Shutdown();
  mScenes->UnloadAll();
  mScenes.reset();
  for (auto it = mSystemOrder.rbegin(); it != mSystemOrder.rend(); ++it) {
    for (auto& [type, sys] : mSystems) {
      if (sys.get() == *it) sys.reset();
    }
  }
  mSystems.clear();
  mServices.clear();
  mApp.clear();
  ARCANE_CHECK(std::this_thread::get_id() == mOwnerThread,
               "an engine was destroyed on a thread other than the one that made it");
  std::erase(gAlive, this);
  // Only when it is this one: another engine made later may be what the thread runs now.
  if (gCurrent == this) gCurrent = gAlive.empty() ? nullptr : gAlive.back();
}

Engine& Engine::current() {
  ARCANE_CHECK(gCurrent != nullptr, "Engine::current() called on a thread that has no engine");
  return *gCurrent;
}

Engine* Engine::currentOrNull() { return gCurrent; }

void Engine::AddSystem(EngineSystem* s) {
  // A pass walking the order must not see it reallocate or re-sort under it (a projectile's
  // first particle burst creates the particle system from inside the physics step).
  if (mSystemPasses > 0) {
    mSystemsAddedInPass.push_back(s);
    return;
  }
  mSystemOrder.push_back(s);
  std::stable_sort(mSystemOrder.begin(), mSystemOrder.end(),
                   [](EngineSystem* a, EngineSystem* b) { return a->order() < b->order(); });
}

template <class F>
void Engine::ForEachSystem(F&& f) {
  struct Pass {
    Engine& e;
    explicit Pass(Engine& engine) : e(engine) { ++e.mSystemPasses; }
    ~Pass() {
      if (--e.mSystemPasses > 0) return;
      auto added = std::move(e.mSystemsAddedInPass);
      e.mSystemsAddedInPass.clear();
      for (EngineSystem* s : added) e.AddSystem(s);
    }
  } pass(*this);
  for (EngineSystem* s : mSystemOrder) f(*s);
}

// [SECTION] Callbacks

void Engine::LogCallbackFailure(Component& c, const char* what, const char* message) {
  LogGuardFailure(message, c.object().name() + " " + what);
}

void Engine::RegisterComponent(Component& c) {
  c.mIndex = mComponents.size();
  mComponents.push_back(&c);
}

void Engine::ActivateComponent(Component& c) {
  if (c.mDestroyed || !c.object().scene().isLoaded() || !c.object().activeInHierarchy()) return;
  if (!c.mAwoken) {
    c.mAwoken = true;
    SafeCall(c, "Awake", [&] { c.Awake(); });
    if (c.mDestroyed || !c.object().activeInHierarchy()) return;  // Awake may deactivate
  }
  if (c.mEnabled && !c.mEnableCalled) {
    c.mEnableCalled = true;
    SafeCall(c, "OnEnable", [&] { c.OnEnable(); });
  }
  if (c.mEnabled && !c.mStarted && !c.mStartQueued) {
    c.mStartQueued = true;
    mPendingStart.push_back(Ref<Component>(c));
  }
}

void Engine::DeactivateComponent(Component& c) {
  if (!c.mEnableCalled) return;
  c.mEnableCalled = false;
  SafeCall(c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::BeginActivationBatch() { ++mBatchDepth; }

void Engine::EndActivationBatch() {
  assert(mBatchDepth > 0);
  if (--mBatchDepth > 0) return;
  // Awake may instantiate more (which batches and flushes on its own); take the list first.
  auto deferred = std::move(mBatchDeferred);
  mBatchDeferred.clear();
  for (auto& r : deferred) {
    if (Component* c = r.get()) ActivateComponent(*c);
  }
}

// [SECTION] Destruction

void Engine::DestroyComponentNow(Component& c) {
  if (c.mDestroyed) return;
  DeactivateComponent(c);
  c.mDestroyed = true;
  if (c.mAwoken) SafeCall(c, "OnDestroy", [&] { c.OnDestroy(); });
  CancelInvokes(c, nullptr);
  c.CancelDelayedPosts();
  mRoutines.StopAll(c);
  mComponents[c.mIndex] = nullptr;
  mComponentsHoles = true;
  auto& list = c.object().mComponents;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
  if (it != list.end()) {
    auto owned = std::move(*it);
    list.erase(it);
  }
}

void Engine::DestroyObjectNow(Object& o) {
  Ref<Object> guard(o);
  o.mDestroying = true;
  // Children first, so a parent's OnDestroy still sees nothing half-gone above it.
  while (!o.transform().children().empty()) {
    DestroyObjectNow(o.transform().children().back()->object());
  }
  if (!guard) return;  // a callback destroyed it already
  while (!o.mComponents.empty()) DestroyComponentNow(*o.mComponents.back());
  o.transform().DetachFromParent();
  Scene& scene = o.scene();
  auto owned = scene.Take(o);
  owned.reset();
}

void Engine::MarkForDestroy(Object& o, float delaySeconds) {
  if (delaySeconds > 0) {
    mDelayedDestroys.push_back({Ref<Object>(o), {}, mTime.timeAsDouble() + delaySeconds});
    return;
  }
  if (o.mDestroying) return;
  o.ForEachInSubtree([](Object& x) { x.mDestroying = true; });
  mMarkedObjects.push_back(Ref<Object>(o));
}

void Engine::MarkForDestroy(Component& c, float delaySeconds) {
  if (delaySeconds > 0) {
    mDelayedDestroys.push_back({{}, Ref<Component>(c), mTime.timeAsDouble() + delaySeconds});
    return;
  }
  mMarkedComponents.push_back(Ref<Component>(c));
}

void Engine::RunDelayedDestroys() {
  const double now = mTime.timeAsDouble() + Time::kEpsilonSeconds;
  auto due = std::partition(mDelayedDestroys.begin(), mDelayedDestroys.end(),
                            [&](const DelayedDestroy& d) { return d.due > now; });
  std::vector<DelayedDestroy> ready(std::make_move_iterator(due),
                                    std::make_move_iterator(mDelayedDestroys.end()));
  mDelayedDestroys.erase(due, mDelayedDestroys.end());
  for (auto& d : ready) {
    if (Object* o = d.object.get()) MarkForDestroy(*o, 0);
    if (Component* c = d.component.get()) MarkForDestroy(*c, 0);
  }
}

void Engine::DestroyMarked() {
  // OnDestroy may destroy more; keep going until nothing is marked.
  while (!mMarkedObjects.empty() || !mMarkedComponents.empty()) {
    auto components = std::move(mMarkedComponents);
    mMarkedComponents.clear();
    for (auto& r : components) {
      if (Component* c = r.get()) DestroyComponentNow(*c);
    }
    auto objects = std::move(mMarkedObjects);
    mMarkedObjects.clear();
    for (auto& r : objects) {
      if (Object* o = r.get()) DestroyObjectNow(*o);
    }
  }
}

void Engine::CompactComponents() {
  if (!mComponentsHoles) return;
  std::erase(mComponents, nullptr);
  for (std::size_t i = 0; i < mComponents.size(); ++i) mComponents[i]->mIndex = i;
  mComponentsHoles = false;
}

// [SECTION] Invokes

void Engine::ScheduleInvoke(Component& owner, const InvokeKey& key, std::function<void()> fn,
                            float first, float every) {
  mInvokes.push_back({&owner, key, std::move(fn), mTime.timeAsDouble() + std::max(0.0f, first),
                      every, mInvokeSeq++});
}

void Engine::CancelInvokes(const Component& owner, const InvokeKey* key) {
  for (auto& inv : mInvokes) {
    if (inv.owner == &owner && (key == nullptr || inv.key == *key)) inv.cancelled = true;
  }
}

bool Engine::HasInvokes(const Component& owner, const InvokeKey* key) const {
  return std::any_of(mInvokes.begin(), mInvokes.end(), [&](const InvokeEntry& inv) {
    return !inv.cancelled && inv.owner == &owner && (key == nullptr || inv.key == *key);
  });
}

void Engine::RunInvokes() {
  const double now = mTime.timeAsDouble() + Time::kEpsilonSeconds;
  // Due entries in due order; ones scheduled by the calls below wait for the next frame.
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < mInvokes.size(); ++i) {
    if (!mInvokes[i].cancelled && mInvokes[i].due <= now) due.push_back(i);
  }
  std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = mInvokes[a];
    const auto& y = mInvokes[b];
    return x.due != y.due ? x.due < y.due : x.seq < y.seq;
  });
  for (std::size_t i : due) {
    // Index, not reference: a call may schedule more and grow the vector.
    if (mInvokes[i].cancelled) continue;
    Component& owner = *mInvokes[i].owner;
    const bool runs = !owner.mDestroyed && owner.object().activeInHierarchy();
    if (mInvokes[i].every >= 0) {
      // Repeating: step past now, so a long frame does not replay every missed call.
      auto& inv = mInvokes[i];
      const double step = std::max(inv.every, 1e-4f);
      while (inv.due <= now) inv.due += step;
    } else {
      mInvokes[i].cancelled = true;
    }
    if (runs) {
      auto fn = mInvokes[i].fn;  // copy: the entry may be cancelled and swept by the call
      SafeCall(owner, "invoke", fn);
    }
  }
  std::erase_if(mInvokes, [](const InvokeEntry& inv) { return inv.cancelled; });
}

// [SECTION] Frame

void Engine::RunReadyDelayedPosts() {
  if (mDelayedPostsReady.empty() || mPaused) return;  // paused: they wait for the resume
  auto ready = std::move(mDelayedPostsReady);
  mDelayedPostsReady.clear();
  std::sort(ready.begin(), ready.end(), [](const ReadyPost& a, const ReadyPost& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  const Duration now = GameClockNow();
  for (auto& p : ready) {
    if (p.due > now) {
      // A pause since the post put its due time off: wait the rest on the clock again.
      tasks().RunAfter(p.due - now, [queue = std::weak_ptr<MainThreadQueue>(mMainThread),
                                     engine = this, post = std::move(p)]() mutable {
        if (auto q = queue.lock()) {
          q->Post([engine, post = std::move(post)]() mutable {
            engine->QueueDelayedPost(post.due, post.seq, std::move(post.run));
          });
        }
      });
      continue;
    }
    p.run();  // each is guarded on its own
  }
}

Duration Engine::GameClockNow() const {
  const Duration now = mClock->Now();
  return now - mPausedTotal - (mPaused ? now - mPausedSince : Duration{0});
}

void Engine::SetPaused(bool paused) {
  if (paused == mPaused) return;
  if (paused) {
    mScaleBeforePause = mTime.timeScale();
    mPausedSince = mClock->Now();
    mTime.SetTimeScale(0);
  } else {
    mPausedTotal += mClock->Now() - mPausedSince;
    mTime.SetTimeScale(mScaleBeforePause);
  }
  mPaused = paused;
}

template <class F>
void Engine::ForEachLive(F&& f) {
  // Components added during the pass are past `n` and wait for the next frame.
  const std::size_t n = mComponents.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = mComponents[i];
    if (c == nullptr || !c->mStarted || !c->isActiveAndEnabled() || !c->object().scene().isLoaded())
      continue;
    f(*c);
  }
}

void Engine::RunStarts() {
  auto pending = std::move(mPendingStart);
  mPendingStart.clear();
  for (auto& r : pending) {
    Component* c = r.get();
    if (c == nullptr || c->mStarted) continue;
    if (!c->isActiveAndEnabled()) {
      c->mStartQueued = false;  // queued again when it is next enabled
      continue;
    }
    c->mStarted = true;
    SafeCall(*c, "Start", [c] { c->Start(); });
  }
}

void Engine::RunFrame() {
  Engine* previous = std::exchange(gCurrent, this);
  mInFrame = true;
  mTime.BeginFrame();
  RunStarts();

  mFixedAccumulator += mTime.deltaTime();
  const double step = Time::kFixedDeltaSeconds * mTime.timeScale();
  int steps = 0;
  while (step > 0 && mFixedAccumulator + Time::kEpsilonSeconds >= step) {
    if (steps == mConfig.maxFixedStepsPerFrame) {
      mFixedAccumulator = 0;
      break;
    }
    mTime.mInFixedStep = true;
    ForEachLive([](Component& c) { SafeCall(c, "FixedUpdate", [&] { c.FixedUpdate(); }); });
    ForEachSystem([](EngineSystem& s) { s.FixedStep(Time::kFixedDeltaSeconds); });
    mTime.mInFixedStep = false;
    mTime.mFixedTime += step;
    mFixedAccumulator -= step;
    ++steps;
  }

  ForEachLive([](Component& c) { SafeCall(c, "Update", [&] { c.Update(); }); });
  mMainThread->Drain();
  RunReadyDelayedPosts();
  RunInvokes();
  mRoutines.RunFrame();
  ForEachSystem([this](EngineSystem& s) { s.Animate(mTime.deltaTime()); });
  ForEachLive([](Component& c) { SafeCall(c, "LateUpdate", [&] { c.LateUpdate(); }); });
  ForEachLive([](Component& c) { SafeCall(c, "OnGUI", [&] { c.OnGUI(); }); });
  mRoutines.RunEndOfFrame();

  RunDelayedDestroys();
  DestroyMarked();
  mScenes->ApplyPendingLoads();
  DestroyMarked();
  CompactComponents();
  mInFrame = false;
  // The engine that was current before may have been destroyed by this frame's callbacks.
  gCurrent = std::find(gAlive.begin(), gAlive.end(), previous) != gAlive.end() ? previous : this;
}

void Engine::Step(float seconds) {
  auto* sim = dynamic_cast<SimulatedClock*>(mClock.get());
  ARCANE_CHECK(sim != nullptr, "Engine::Step needs a simulated clock");
  sim->AdvanceSeconds(seconds);
  mTasks->WaitIdleInside();
  RunFrame();
}

void Engine::PaceFrame() {
  if (mClock->IsSimulated() || mTime.targetFrameRate <= 0) {
    mLastPace = mClock->Now();
    return;
  }
  const Duration frame = FromSeconds(1.0 / mTime.targetFrameRate);
  const Duration elapsed = mClock->Now() - mLastPace;
  if (elapsed < frame) mClock->SleepFor(frame - elapsed);
  mLastPace = mClock->Now();
}

void Engine::SetApplicationFocus(bool focus) {
  ForEachLive([&](Component& c) {
    SafeCall(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focus); });
  });
  focusChanged.Emit(focus);
}

}  // namespace engine
