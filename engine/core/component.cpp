#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"

#include <algorithm>

namespace engine {

Component::~Component() {
  ReleaseRefs();
  CancelDelayedPosts();
}

void BoundPoster::Post(std::function<void()> work) const {
  auto queue = mQueue.lock();
  if (!queue) return;
  // The Ref is only read when the queue runs, on the main thread.
  queue->Post([target = mTarget, work = std::move(work)] {
    if (Component* c = target.get()) Engine::SafeCall(*c, "post", work);
  });
}

BoundPoster Component::MakeBoundPoster() {
  BoundPoster p;
  p.mQueue = mObject->engine().mainThreadShared();
  p.mTarget = Ref<Component>(this);
  return p;
}

void Component::PostBound(std::function<void()> work) { MakeBoundPoster().Post(std::move(work)); }

CancellationSource Component::PostDelayed(Duration delay, std::function<void()> work) {
  CancellationSource source;
  std::erase_if(mDelayedPosts,
                [](const CancellationSource& s) { return s.IsCancellationRequested(); });
  mDelayedPosts.push_back(source);
  Engine& engine = mObject->engine();
  const Duration due = engine.GameClockNow() + std::max(delay, Duration{0});
  auto deliver = [target = Ref<Component>(this), source, work = std::move(work)] {
    Component* c = target.get();
    if (c == nullptr || source.IsCancellationRequested()) return;
    // Forget the source before the work runs: the work may destroy this component.
    std::erase(c->mDelayedPosts, source);
    Engine::SafeCall(*c, "delayed post", work);
  };
  // The worker only hands the work over; the engine runs what arrived in (due, post) order, so
  // delays falling due together run in the order they were made whichever worker fired first.
  engine.tasks().RunAfter(
      delay,
      [queue = std::weak_ptr<MainThreadQueue>(engine.mainThreadShared()), engine = &engine, due,
       seq = engine.NextDelayedPostSeq(), deliver = std::move(deliver)]() mutable {
        if (auto q = queue.lock()) {
          // Runs during that engine's own drain, so the engine is alive.
          q->Post([engine, due, seq, deliver = std::move(deliver)]() mutable {
            engine->QueueDelayedPost(due, seq, std::move(deliver));
          });
        }
      },
      source.Token());
  return source;
}

void Component::CancelDelayedPosts() {
  for (auto& s : mDelayedPosts) s.Cancel();
  mDelayedPosts.clear();
}

Transform& Component::transform() const { return mObject->transform(); }

const std::string& Component::name() const { return mObject->name(); }

bool Component::isActiveAndEnabled() const {
  return mEnabled && !mDestroyed && mObject->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  Engine& e = mObject->engine();
  if (!mObject->scene().isLoaded() || !mAwoken) return;  // activation will see the flag later
  if (enabled) {
    e.ActivateComponent(*this);
  } else {
    e.DeactivateComponent(*this);
  }
}

void Component::ScheduleInvoke(const InvokeKey& key, std::function<void()> fn, float first,
                               float every) {
  mObject->engine().ScheduleInvoke(*this, key, std::move(fn), first, every);
}

void Component::CancelInvokes(const InvokeKey* key) { mObject->engine().CancelInvokes(*this, key); }

bool Component::HasInvokes(const InvokeKey* key) const {
  return mObject->engine().HasInvokes(*this, key);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  return mObject->engine().routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { mObject->engine().routines().Stop(handle); }

void Component::StopAllCoroutines() { mObject->engine().routines().StopAll(*this); }

}  // namespace engine
