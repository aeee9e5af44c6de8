// The main thread's synchronisation context: any thread posts work, the engine runs it on the
// main thread once per frame (after Update). Work posted while the queue drains runs next frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  /// Thread-safe.
  void Post(std::function<void()> work);
  /// Runs everything posted before the call; main thread only. Returns how many ran.
  int Drain();
  std::size_t pending() const;

 private:
  mutable std::mutex mMutex;  // guards mWork
  std::vector<std::function<void()>> mWork;
};

}  // namespace engine
