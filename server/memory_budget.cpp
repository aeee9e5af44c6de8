#include "server/memory_budget.h"

namespace server {

bool MemoryBudget::TryReserve(size_t bytes) {
  size_t used = mUsed.load(std::memory_order_relaxed);
  do {
    if (bytes > mCap || used > mCap - bytes) return false;
  } while (!mUsed.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

bool MemoryBudget::TryReserveReclaiming(size_t bytes) {
  const size_t reclaiming = mReclaiming.load(std::memory_order_relaxed);
  size_t used = mUsed.load(std::memory_order_relaxed);
  do {
    const size_t held = used > reclaiming ? used - reclaiming : 0;
    if (bytes > mCap || held > mCap - bytes) return false;
  } while (!mUsed.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::Register(QueueHolder& holder) {
  std::lock_guard lock(mMutex);
  mHolders.insert(&holder);
}

void MemoryBudget::Unregister(QueueHolder& holder) {
  {
    std::lock_guard lock(mMutex);
    mHolders.erase(&holder);
  }
  Settle(holder);
}

bool MemoryBudget::ReserveQueued(QueueHolder& holder, size_t bytes) {
  if (holder.evicted()) return false;
  if (!TryReserve(bytes)) {
    std::lock_guard lock(mMutex);
    while (!TryReserveReclaiming(bytes)) {
      QueueHolder* victim = nullptr;
      size_t most = 0;
      for (QueueHolder* h : mHolders) {
        const size_t q = h->queued();
        if (q > most && !h->evicted()) {
          most = q;
          victim = h;
        }
      }
      if (victim == nullptr) {
        // Nothing queued anywhere (subscriptions hold the budget), so this connection has
        // nothing queued either: it gets its frame over the cap rather than be closed for
        // others' bytes; one frame per connection at most, until that one is written.
        mUsed.fetch_add(bytes, std::memory_order_relaxed);
        break;
      }
      if (victim == &holder) return false;  // this one holds the most
      victim->mEvicted = true;
      victim->mReclaim.fetch_add(most, std::memory_order_relaxed);
      mReclaiming.fetch_add(most, std::memory_order_relaxed);
      victim->Evict();
    }
  }
  holder.mQueued.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

void MemoryBudget::ReleaseQueued(QueueHolder& holder, size_t bytes) {
  holder.mQueued.fetch_sub(bytes, std::memory_order_relaxed);
  Release(bytes);
}

void MemoryBudget::Settle(QueueHolder& holder) {
  mReclaiming.fetch_sub(holder.mReclaim.exchange(0, std::memory_order_relaxed),
                        std::memory_order_relaxed);
}

}  // namespace server
