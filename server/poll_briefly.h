// Polling before sleeping: under load the next piece of work is usually microseconds away,
// while a thread blocked in the kernel takes tens of microseconds to be woken and scheduled
// again. The server's writer, flush thread and io threads poll this long before they block.
#pragma once

#include <chrono>

namespace server {

inline constexpr std::chrono::microseconds kPollBeforeSleep{50};

/// Calls `ready` until it returns true or kPollBeforeSleep has passed; returns its last answer.
template <class Ready>
bool PollBriefly(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kPollBeforeSleep;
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
