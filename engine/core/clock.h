// Clocks. The engine reads time from exactly one Clock: real in the binaries, simulated in tests,
// where Advance() moves time forward and wakes everything waiting on it (task-pool delays), so
// timers complete deterministically. Now() and Advance() are safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  /// Time since the clock was made.
  virtual Duration Now() const = 0;
  /// Blocks the calling thread for `d`. On a simulated clock the sleep advances the clock instead.
  virtual void SleepFor(Duration d) = 0;
  virtual bool IsSimulated() const = 0;

  /// Calls `listener` (on the advancing thread) after every simulated advance; never on a real
  /// clock. Returns an id for RemoveListener, which the listener's owner must call before it dies.
  int OnAdvance(std::function<void()> listener);
  void RemoveListener(int id);

 protected:
  void NotifyAdvanced();

 private:
  std::mutex mListenersMutex;  // guards mListeners
  std::vector<std::pair<int, std::function<void()>>> mListeners;
  int mNextListener = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  Duration Now() const override;
  void SleepFor(Duration d) override;
  bool IsSimulated() const override { return false; }

 private:
  std::chrono::steady_clock::time_point mStart;
};

class SimulatedClock final : public Clock {
 public:
  Duration Now() const override;
  void SleepFor(Duration d) override { Advance(d); }
  bool IsSimulated() const override { return true; }
  void Advance(Duration d);
  void AdvanceSeconds(double s) {
    Advance(std::chrono::round<Duration>(std::chrono::duration<double>(s)));
  }

 private:
  mutable std::mutex mMutex;  // guards mNow
  Duration mNow{0};
};

inline double ToSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }
inline Duration FromSeconds(double s) {
  return std::chrono::round<Duration>(std::chrono::duration<double>(s));
}

}  // namespace engine
