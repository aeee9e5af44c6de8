// Bytes that clients make the server hold (STOMP subscriptions, frames queued for slow readers),
// counted across every connection against one cap, so many connections together cannot exhaust
// the machine even when each stays within its own limits. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>

namespace server {

class MemoryBudget {
 public:
  explicit MemoryBudget(size_t cap) : mCap(cap) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  /// Takes `bytes` from the budget; false, with nothing taken, when that would pass the cap.
  bool TryReserve(size_t bytes) {
    size_t used = mUsed.load(std::memory_order_relaxed);
    do {
      if (bytes > mCap || used > mCap - bytes) return false;
    } while (!mUsed.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
  }
  /// Gives back bytes an earlier TryReserve took.
  void Release(size_t bytes) { mUsed.fetch_sub(bytes, std::memory_order_relaxed); }

  size_t used() const { return mUsed.load(std::memory_order_relaxed); }
  size_t cap() const { return mCap; }

 private:
  const size_t mCap;
  std::atomic<size_t> mUsed{0};
};

}  // namespace server
