// Background work: a few worker threads and delays measured on the engine's Clock. A delay on a
// simulated clock completes when a test advances the clock past it, and WaitIdle() then blocks
// until that work has run, so timers are deterministic in tests. Work that waits on the world
// outside (a network request) has workers of its own, so it never holds up a timer, and a
// simulated frame does not wait for it. Tasks never touch the scene: they post to the
// MainThreadQueue. Every member is thread-safe.
#pragma once

#include "engine/core/clock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

/// Read side of a cancellation: cheap to copy, safe from any thread.
class CancellationToken {
 public:
  CancellationToken() = default;
  bool IsCancellationRequested() const { return mFlag && mFlag->load(); }

 private:
  friend class CancellationSource;
  explicit CancellationToken(std::shared_ptr<std::atomic<bool>> f) : mFlag(std::move(f)) {}
  std::shared_ptr<std::atomic<bool>> mFlag;
};

class CancellationSource {
 public:
  CancellationSource() : mFlag(std::make_shared<std::atomic<bool>>(false)) {}
  CancellationToken Token() const { return CancellationToken(mFlag); }
  void Cancel() { mFlag->store(true); }
  bool IsCancellationRequested() const { return mFlag->load(); }
  /// Copies of one source compare equal.
  friend bool operator==(const CancellationSource& a, const CancellationSource& b) {
    return a.mFlag == b.mFlag;
  }

 private:
  std::shared_ptr<std::atomic<bool>> mFlag;
};

class TaskPool {
 public:
  TaskPool(Clock& clock, int threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Runs `work` on a worker thread. Exceptions it throws are logged to the console.
  void Run(std::function<void()> work);
  /// Runs `work`, which waits on something outside the process (the network), on a worker of its
  /// own kind: it never delays the work above, and WaitIdleInside() does not wait for it.
  void RunOutside(std::function<void()> work);
  /// Runs `work` on a worker once `delay` has passed on the clock, unless `cancel` was requested
  /// by then (a cancelled delay's work never runs).
  void RunAfter(Duration delay, std::function<void()> work, CancellationToken cancel = {});
  /// Blocks until no work is queued or running and no delay is due on the clock.
  void WaitIdle();
  /// WaitIdle, leaving out the work handed over with RunOutside: what a simulated frame waits
  /// for, so that its timers are done and no frame waits on the network.
  void WaitIdleInside();
  /// Drops delays not yet due, waits for running work and joins the threads. Run() after this
  /// does nothing. Called by the destructor.
  void Shutdown();

  Clock& clock() const { return mClock; }
  /// Delays not yet due.
  std::size_t pendingDelays() const;

 private:
  struct Timer {
    Duration due;
    std::uint64_t seq;  // keeps equal due times in submission order
    std::function<void()> work;
    CancellationToken cancel;
  };
  // Work of one kind and the workers that run it.
  struct Lane {
    std::deque<std::function<void()>> queue;
    int running = 0;
    std::condition_variable ready;
    bool Idle() const { return queue.empty() && running == 0; }
  };
  void WorkerLoop(Lane& lane);
  void TimerLoop();
  void MoveDueTimersLocked();

  Clock& mClock;
  int mClockListener = 0;
  mutable std::mutex mMutex;  // guards everything below
  std::condition_variable mTimerWake;
  std::condition_variable mIdle;
  Lane mInside;                // Run and due delays
  Lane mOutside;               // RunOutside
  std::vector<Timer> mTimers;  // a heap on (due, seq)
  std::uint64_t mSeq = 0;
  bool mStopping = false;
  std::vector<std::thread> mWorkers;  // of both lanes
  std::thread mTimerThread;
};

}  // namespace engine
