/*
 * Runs queued work on two separate sets of workers and feeds due delays into the inside one. All
 * queues, timers and counters share one mutex, which is released while a task runs. Delays sit in
 * a heap until MoveDueTimersLocked moves them, driven by a timer thread on a real clock or by the
 * advance callback on a simulated one. Each finished task signals mIdle, where the WaitIdle calls
 * recheck their condition.
 */
#include "engine/core/task_pool.h"

#include "engine/core/guard.h"

#include <algorithm>
#include <exception>

namespace engine {
namespace {

// Heap order for timers: the earliest due (then the earliest submitted) on top.
struct Later {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    // The standard heap keeps its largest element in front, so the comparison is reversed: with
    // dues 5 and 3, 5 ranks lower and 3 comes out first.
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};

}  // namespace

TaskPool::TaskPool(Clock& clock, int threads) : mClock(clock) {
  if (mClock.IsSimulated()) {
    mClockListener = mClock.OnAdvance([this] {
      std::lock_guard lock(mMutex);
      MoveDueTimersLocked();
    });
  }
  // Each lane gets this many workers, so 4 gives 8 threads, and 0 still gives one per lane.
  for (int i = 0; i < std::max(1, threads); ++i) {
    mWorkers.emplace_back([this] { WorkerLoop(mInside); });
    mWorkers.emplace_back([this] { WorkerLoop(mOutside); });
  }
  if (!mClock.IsSimulated()) mTimerThread = std::thread([this] { TimerLoop(); });
}

TaskPool::~TaskPool() { Shutdown(); }

void TaskPool::Run(std::function<void()> work) {
  std::lock_guard lock(mMutex);
  if (mStopping) return;
  mInside.queue.push_back(std::move(work));
  mInside.ready.notify_one();
}

void TaskPool::RunOutside(std::function<void()> work) {
  std::lock_guard lock(mMutex);
  if (mStopping) return;
  mOutside.queue.push_back(std::move(work));
  mOutside.ready.notify_one();
}

void TaskPool::RunAfter(Duration delay, std::function<void()> work, CancellationToken cancel) {
  std::lock_guard lock(mMutex);
  if (mStopping) return;
  mTimers.push_back({mClock.Now() + delay, mSeq++, std::move(work), std::move(cancel)});
  std::push_heap(mTimers.begin(), mTimers.end(), Later{});
  if (mClock.IsSimulated()) {
    MoveDueTimersLocked();  // a zero delay is due at once
  } else {
    // The new delay may be due before the one TimerLoop is sleeping on, so it must wake and work
    // out its wait again.
    mTimerWake.notify_one();
  }
}

// The caller must hold mMutex.
void TaskPool::MoveDueTimersLocked() {
  const Duration now = mClock.Now();
  bool moved = false;
  while (!mTimers.empty() && mTimers.front().due <= now) {
    std::pop_heap(mTimers.begin(), mTimers.end(), Later{});
    Timer t = std::move(mTimers.back());
    mTimers.pop_back();
    if (t.cancel.IsCancellationRequested()) continue;
    // Cancellation is tested again on the worker, because it can be requested while the work sits
    // in the queue.
    mInside.queue.push_back([work = std::move(t.work), cancel = t.cancel] {
      if (!cancel.IsCancellationRequested()) work();
    });
    moved = true;
  }
  if (moved) mInside.ready.notify_all();
  // Signalled even when nothing was queued: dropping a cancelled delay can be what makes the pool
  // idle.
  mIdle.notify_all();
}

void TaskPool::TimerLoop() {
  std::unique_lock lock(mMutex);
  while (!mStopping) {
    MoveDueTimersLocked();
    if (mTimers.empty()) {
      mTimerWake.wait(lock);
    } else {
      const Duration wait = mTimers.front().due - mClock.Now();
      mTimerWake.wait_for(lock, wait);
    }
  }
}

void TaskPool::WorkerLoop(Lane& lane) {
  std::unique_lock lock(mMutex);
  for (;;) {
    lane.ready.wait(lock, [&] { return mStopping || !lane.queue.empty(); });
    if (lane.queue.empty()) return;  // stopping and nothing left
    auto work = std::move(lane.queue.front());
    lane.queue.pop_front();
    // Counted before unlocking, so a waiter never sees an empty queue while a task is in hand.
    ++lane.running;
    lock.unlock();
    Guarded("background task", work);
    lock.lock();
    --lane.running;
    mIdle.notify_all();
  }
}

void TaskPool::WaitIdle() {
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] {
    // A due delay still in the heap counts as work, which covers the gap between the clock
    // reaching it and its move to the queue.
    const bool timerDue = !mTimers.empty() && mTimers.front().due <= mClock.Now();
    return mInside.Idle() && mOutside.Idle() && !timerDue;
  });
}

void TaskPool::WaitIdleInside() {
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] {
    const bool timerDue = !mTimers.empty() && mTimers.front().due <= mClock.Now();
    return mInside.Idle() && !timerDue;
  });
}

std::size_t TaskPool::pendingDelays() const {
  std::lock_guard lock(mMutex);
  return mTimers.size();
}

void TaskPool::Shutdown() {
  {
    std::lock_guard lock(mMutex);
    if (mStopping && mWorkers.empty()) return;
    mStopping = true;
    mTimers.clear();
    mInside.ready.notify_all();
    mOutside.ready.notify_all();
    mTimerWake.notify_all();
  }
  if (mClockListener != 0) {
    mClock.RemoveListener(mClockListener);
    mClockListener = 0;
  }
  // Joined with the mutex released, since workers need it to drain their queues and exit.
  for (auto& w : mWorkers) w.join();
  mWorkers.clear();
  if (mTimerThread.joinable()) mTimerThread.join();
}

}  // namespace engine
