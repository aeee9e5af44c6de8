// Bytes that clients make the server hold (STOMP subscriptions, frames queued for slow readers),
// counted across every connection against one cap, so many connections together cannot exhaust
// the machine even when each stays within its own limits. Thread-safe.
//
// When a queued frame does not fit, the connection holding the most queued bytes is closed to
// make room (the slowest reader, not whichever client happened to be next), and a connection
// with nothing queued always gets its frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_set>

namespace server {

class MemoryBudget;

/// A connection whose queued frames count against a MemoryBudget, which may close it to make
/// room for others. Register it once it can be evicted, unregister before it is destroyed.
class QueueHolder {
 public:
  virtual ~QueueHolder() = default;
  /// Bytes of this connection's frames held against the budget now.
  size_t queued() const { return mQueued.load(std::memory_order_relaxed); }
  /// True once the budget chose this connection to close.
  bool evicted() const { return mEvicted.load(std::memory_order_relaxed); }

 protected:
  /// The budget closes this connection: it must drop its queued frames soon and give their bytes
  /// back (Release, then Settle). Called from any thread with the budget's lock held: it must
  /// only hand the work to the connection's own thread.
  virtual void Evict() = 0;

 private:
  friend class MemoryBudget;
  std::atomic<size_t> mQueued{0};
  std::atomic<bool> mEvicted{false};
  std::atomic<size_t> mReclaim{0};  // what the budget counts as freed already, until Settle
};

class MemoryBudget {
 public:
  /// What one queued frame costs beyond its bytes: the shared pointer's block with the string,
  /// the string buffer's rounding, and the frame's slot in its queue.
  static constexpr size_t kFrameOverhead = 128;

  explicit MemoryBudget(size_t cap) : mCap(cap) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  /// Takes `bytes` from the budget; false, with nothing taken, when that would pass the cap.
  bool TryReserve(size_t bytes);
  /// Gives back bytes an earlier reservation took.
  void Release(size_t bytes) { mUsed.fetch_sub(bytes, std::memory_order_relaxed); }

  void Register(QueueHolder& holder);
  /// Also settles what an eviction left counted (the holder is going away).
  void Unregister(QueueHolder& holder);

  /// Takes `bytes` for a frame queued by `holder`. When the budget is short, closes the holders
  /// with the most queued bytes (never one with nothing queued) until it fits; false when
  /// `holder` itself holds the most (it must close), or has been evicted.
  bool ReserveQueued(QueueHolder& holder, size_t bytes);
  /// Gives back `bytes` that `holder` reserved with ReserveQueued.
  void ReleaseQueued(QueueHolder& holder, size_t bytes);
  /// After an evicted holder dropped its frames: what its eviction counted as freed no longer
  /// stands in for what it really gave back.
  void Settle(QueueHolder& holder);

  size_t used() const { return mUsed.load(std::memory_order_relaxed); }
  size_t cap() const { return mCap; }

 private:
  /// Reserves `bytes` when they fit, counting what evicted holders are about to give back.
  bool TryReserveReclaiming(size_t bytes);

  const size_t mCap;
  std::atomic<size_t> mUsed{0};
  std::atomic<size_t> mReclaiming{0};  // counted as freed, not yet given back
  std::mutex mMutex;                   // guards mHolders; one eviction at a time
  std::unordered_set<QueueHolder*> mHolders;
};

}  // namespace server
