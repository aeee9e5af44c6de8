// Polling before sleeping: under load the next piece of work is usually microseconds away,
// while a thread blocked in the kernel takes tens of microseconds to be woken and scheduled
// again. The server's writer, flush thread and io threads poll before they block.
#pragma once

#include <chrono>

namespace server {

inline constexpr std::chrono::microseconds kPollBeforeSleep{50};
// The io threads poll for longer than a flush of the disk takes: between two flushes they have
// little to do, and each one asleep when a flush's answers come costs them the wake-up. (The
// writer and the flush thread polling this long slow everything down: measured.)
inline constexpr std::chrono::microseconds kIoPollBeforeSleep{250};

/// Calls `ready` until it returns true or `budget` has passed; returns its last answer.
template <class Ready>
bool PollBriefly(Ready ready, std::chrono::microseconds budget = kPollBeforeSleep) {
  const auto until = std::chrono::steady_clock::now() + budget;
  do {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace server
