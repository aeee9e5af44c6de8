/*
 * Drives coroutines by resuming the innermost suspended handle of each entry and letting the next
 * wait record itself. Start runs a routine up to its first wait; SuspendWith, reached from
 * co_await, writes the handle, wait and frame into the entry that Resume published in thread-local
 * pointers. RunFrame then polls IsDue, while RunEndOfFrame handles EndOfFrame waits. Stopping only
 * flags an entry; Sweep frees it once mDepth is back to zero.
 */
#include "engine/core/check.h"
#include "engine/core/component.h"
#include "engine/core/guard.h"
#include "engine/core/object.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/time.h"

#include <algorithm>

namespace engine {

struct RoutineScheduler::Entry {
  RoutineHandle id;
  Component* owner;
  Routine root;
  std::coroutine_handle<> resumeAt;  // the innermost suspended routine of the chain
  detail::Wait wait;
  int suspendedFrame = 0;
  bool stopped = false;
};

namespace {

// The entry being run and the time it runs at, so that a wait can record itself.
thread_local RoutineScheduler::Entry* gRunning = nullptr;
thread_local const Time* gRunningTime = nullptr;

}  // namespace

namespace detail {

Wait MakeWait(WaitForSeconds w) { return {WaitKind::GameTime, w.seconds, {}}; }
Wait MakeWait(WaitForSecondsRealtime w) { return {WaitKind::RealTime, w.seconds, {}}; }

void SuspendWith(std::coroutine_handle<> h, Wait wait) {
  ARCANE_CHECK(gRunning != nullptr, "a routine waited outside the engine's scheduler");
  auto& e = *gRunning;
  // The wait arrives holding a duration and becomes a deadline here: 2 seconds requested at game
  // time 10 gives until 12.
  if (wait.kind == WaitKind::GameTime) wait.until += gRunningTime->timeAsDouble();
  if (wait.kind == WaitKind::RealTime) wait.until += gRunningTime->realtimeSinceStartup();
  e.resumeAt = h;
  e.wait = std::move(wait);
  e.suspendedFrame = gRunningTime->frameCount();
}

}  // namespace detail

RoutineScheduler::RoutineScheduler(const Time& time) : mTime(time) {}
RoutineScheduler::~RoutineScheduler() = default;

void RoutineScheduler::Resume(Entry& e) {
  // The previous values are put back afterwards because a running routine can call Start, which
  // nests another Resume; without that, the outer routine's next wait would land in the wrong
  // entry.
  Entry* prevEntry = std::exchange(gRunning, &e);
  const Time* prevTime = std::exchange(gRunningTime, &mTime);
  ++mDepth;
  e.wait = {};
  e.resumeAt.resume();
  --mDepth;
  gRunning = prevEntry;
  gRunningTime = prevTime;
  // A child's error is rethrown into its awaiting parent by ChildAwaiter, so just an error that
  // leaves the root shows up here.
  if (e.root.done()) {
    if (auto err = e.root.handle().promise().error) {
      Guarded("routine of " + e.owner->object().name(), [&] { std::rethrow_exception(err); });
    }
    e.stopped = true;
  }
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
  if (routine.done()) return 0;
  auto entry = std::make_unique<Entry>();
  entry->id = ++mNextId;
  entry->owner = &owner;
  entry->resumeAt = routine.handle();
  entry->root = std::move(routine);
  // Entries are held by pointer, so this reference survives mEntries growing when the routine
  // starts others.
  Entry& e = *entry;
  mEntries.push_back(std::move(entry));
  Resume(e);
  return e.stopped ? 0 : e.id;
}

void RoutineScheduler::Stop(RoutineHandle id) {
  for (auto& e : mEntries) {
    if (e->id == id) e->stopped = true;
  }
  Sweep();
}

void RoutineScheduler::StopAll(const Component& owner) {
  for (auto& e : mEntries) {
    if (e->owner == &owner) e->stopped = true;
  }
  Sweep();
}

bool RoutineScheduler::IsRunning(RoutineHandle id) const {
  return std::any_of(mEntries.begin(), mEntries.end(),
                     [id](const auto& e) { return e->id == id && !e->stopped; });
}

std::size_t RoutineScheduler::count() const {
  return std::count_if(mEntries.begin(), mEntries.end(), [](const auto& e) { return !e->stopped; });
}

bool RoutineScheduler::IsDue(const Entry& e) const {
  if (e.stopped || !e.owner->object().activeInHierarchy()) return false;
  // A routine suspended in frame 7 is not due before frame 8, even with a zero-second wait or a
  // condition that already holds.
  if (e.suspendedFrame >= mTime.frameCount()) return false;
  switch (e.wait.kind) {
    case detail::WaitKind::None:
    case detail::WaitKind::NextFrame:
      return true;
    case detail::WaitKind::EndOfFrame:
      return false;
    case detail::WaitKind::GameTime:
      return mTime.timeAsDouble() + Time::kEpsilonSeconds >= e.wait.until;
    case detail::WaitKind::RealTime:
      return mTime.realtimeSinceStartup() >= e.wait.until;
    case detail::WaitKind::Until:
      return e.wait.condition();
    case detail::WaitKind::While:
      return !e.wait.condition();
  }
  return false;
}

void RoutineScheduler::RunFrame() {
  // Routines started during this loop are not resumed again in it.
  const std::size_t n = mEntries.size();
  ++mDepth;  // entries stay put until the sweep below, whatever the routines stop
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = *mEntries[i];
    bool due = false;
    try {
      due = IsDue(e);
    } catch (...) {
      // A throwing condition ends its routine; the bare throw hands the exception still being
      // handled to Guarded.
      e.stopped = true;
      Guarded("routine condition of " + e.owner->object().name(), [] { throw; });
    }
    if (due) Resume(e);
  }
  --mDepth;
  Sweep();
}

void RoutineScheduler::RunEndOfFrame() {
  const std::size_t n = mEntries.size();
  ++mDepth;
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = *mEntries[i];
    // There is no suspendedFrame test here, so a wait begun earlier in this frame ends in it; one
    // renewed during the loop is not revisited until the next call.
    if (!e.stopped && e.wait.kind == detail::WaitKind::EndOfFrame &&
        e.owner->object().activeInHierarchy()) {
      Resume(e);
    }
  }
  --mDepth;
  Sweep();
}

void RoutineScheduler::Sweep() {
  if (mDepth > 0) return;  // a routine is on the stack; its frame must not go yet
  std::erase_if(mEntries, [](const auto& e) { return e->stopped; });
}

}  // namespace engine
