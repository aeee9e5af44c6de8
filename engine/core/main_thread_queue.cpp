/*
 * Hands closures from posting threads to the draining thread through one mutex-guarded vector.
 */
#include "engine/core/main_thread_queue.h"

#include "engine/core/guard.h"

#include <exception>

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mMutex);
  mWork.push_back(std::move(work));
}

int MainThreadQueue::Drain() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mMutex);
    // Taking the whole batch lets it run unlocked, so a closure can call Post without deadlocking.
    work.swap(mWork);
  }
  for (auto& w : work) Guarded("main-thread work", w);
  return static_cast<int>(work.size());
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mMutex);
  return mWork.size();
}

}  // namespace engine
