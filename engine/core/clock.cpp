/*
 * Simulated time and the listener list have separate mutexes; an advance stores the new time, then
 * runs the listeners on the calling thread.
 */
#include "engine/core/clock.h"

#include <thread>

namespace engine {

int Clock::OnAdvance(std::function<void()> listener) {
  std::lock_guard lock(mListenersMutex);
  // Incremented before use, so the first id is 1.
  mListeners.emplace_back(++mNextListener, std::move(listener));
  return mNextListener;
}

void Clock::RemoveListener(int id) {
  std::lock_guard lock(mListenersMutex);
  std::erase_if(mListeners, [id](const auto& l) { return l.first == id; });
}

void Clock::NotifyAdvanced() {
  // Called under the lock so that RemoveListener() returning means the listener is not running.
  std::lock_guard lock(mListenersMutex);
  // A listener must not add or remove listeners here: the mutex is not recursive.
  for (auto& l : mListeners) l.second();
}

RealClock::RealClock() : mStart(std::chrono::steady_clock::now()) {}

Duration RealClock::Now() const { return std::chrono::steady_clock::now() - mStart; }

void RealClock::SleepFor(Duration d) { std::this_thread::sleep_for(d); }

Duration SimulatedClock::Now() const {
  std::lock_guard lock(mMutex);
  return mNow;
}

void SimulatedClock::Advance(Duration d) {
  {
    // Scoped so the lock is released before notifying; listeners can then call Now() without
    // deadlocking.
    std::lock_guard lock(mMutex);
    mNow += d;
  }
  NotifyAdvanced();
}

}  // namespace engine
