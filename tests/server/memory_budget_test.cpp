// Which connection the server-wide budget closes when a queued frame does not fit.
#include "server/memory_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using server::MemoryBudget;
using server::QueueHolder;

class FakeHolder : public QueueHolder {
 public:
  int evictions = 0;

 protected:
  void Evict() override { ++evictions; }
};

struct Case {
  const char* name;
  std::vector<size_t> queued;  // what holders 0..n-1 hold before holder `asks` asks
  size_t subscriptions;        // reserved outside any queue
  size_t asks;
  bool admitted;
  int evicted;  // the holder closed to make room, or -1
};

class EvictionTest : public ::testing::TestWithParam<Case> {};

TEST_P(EvictionTest, TheHolderWithTheMostQueuedGoesFirst) {
  const Case& c = GetParam();
  MemoryBudget budget(100);
  std::vector<FakeHolder> holders(c.queued.size());
  for (auto& h : holders) budget.Register(h);
  ASSERT_TRUE(budget.TryReserve(c.subscriptions));
  for (size_t i = 0; i < holders.size(); ++i) {
    if (c.queued[i] > 0) {
      ASSERT_TRUE(budget.ReserveQueued(holders[i], c.queued[i]));
    }
  }

  EXPECT_EQ(budget.ReserveQueued(holders[c.asks], 10), c.admitted);
  for (size_t i = 0; i < holders.size(); ++i) {
    EXPECT_EQ(holders[i].evictions, static_cast<int>(i) == c.evicted ? 1 : 0) << "holder " << i;
    EXPECT_EQ(holders[i].evicted(), static_cast<int>(i) == c.evicted) << "holder " << i;
  }
  if (c.evicted >= 0) {
    // The evicted holder drops its frames; the budget then counts exactly what is held.
    auto& victim = holders[static_cast<size_t>(c.evicted)];
    budget.ReleaseQueued(victim, victim.queued());
    budget.Settle(victim);
    size_t held = c.subscriptions;
    for (const auto& h : holders) held += h.queued();
    EXPECT_EQ(budget.used(), held);
    // Evicted, it is refused from now on.
    EXPECT_FALSE(budget.ReserveQueued(victim, 1));
  }
  for (auto& h : holders) budget.Unregister(h);
}

INSTANTIATE_TEST_SUITE_P(
    Budget, EvictionTest,
    ::testing::Values(Case{"FitsWithoutClosingAnyone", {20, 30, 0}, 0, 2, true, -1},
                      Case{"ClosesTheLargestOtherHolder", {20, 60, 15}, 0, 0, true, 1},
                      Case{"AnEmptyQueueIsNeverTheOneClosed", {45, 50, 0}, 0, 2, true, 1},
                      Case{"TheAskerHoldingTheMostIsRefused", {70, 20, 5}, 0, 0, false, -1},
                      Case{"NothingQueuedAnywhereStillGetsItsFrame", {0, 0}, 95, 1, true, -1}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
