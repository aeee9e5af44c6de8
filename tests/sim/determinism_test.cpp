// A match is a function of its seed and loadout: the same pair gives the same end state, bit for
// bit, also when other matches run on other threads at the same time.
#include "app/sim/match.h"
#include "app/sim/simulator.h"
#include "app/sim/state_hash.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// About 40 s of game time: the first waves have spawned, moved, cast and died by then.
constexpr int kFrames = 2400;

sim::MatchResult Play(std::uint64_t seed, const sim::Loadout& loadout = {}) {
  sim::MatchSpec spec;
  spec.seed = seed;
  spec.loadout = loadout;
  spec.maxFrames = kFrames;
  return sim::RunMatch(spec);
}

TEST(Determinism, OneSeedOneHashOtherSeedsOtherOutcomes) {
  const sim::MatchResult a = Play(11);
  const sim::MatchResult b = Play(11);
  const sim::MatchResult c = Play(12);
  ASSERT_EQ(a.frames, kFrames);
  EXPECT_GT(a.kills + a.deaths, 0) << "nothing happened in the match";
  EXPECT_EQ(sim::FormatHash(a.hash), sim::FormatHash(b.hash));
  EXPECT_EQ(a.kills, b.kills);
  EXPECT_NE(a.hash, c.hash);
}

TEST(Determinism, MatchesOnOtherThreadsDoNotReachEachOther) {
  sim::Loadout custom;
  custom.custom = true;
  custom.name = "meteor";
  custom.spells = {game::SpellType::METEOR, game::SpellType::FIREBALL, game::SpellType::SHIELD};
  const std::uint64_t alone = Play(21, custom).hash;
  std::uint64_t side[2] = {0, 0};
  std::thread t0([&] { side[0] = Play(21, custom).hash; });
  std::thread t1([&] { side[1] = Play(22).hash; });
  t0.join();
  t1.join();
  EXPECT_EQ(sim::FormatHash(side[0]), sim::FormatHash(alone));
  EXPECT_NE(side[1], alone);
}

sim::SimulateOptions Batch(int jobs) {
  sim::SimulateOptions o;
  o.jobs = jobs;
  o.runs = 3;
  o.seed = 77;
  o.maxFrames = 900;
  sim::Loadout blast;
  blast.custom = true;
  blast.name = "blast";
  blast.character = game::CharacterType::WARRIOR;
  blast.spells = {game::SpellType::BLAST, game::SpellType::LIGHTNING};
  o.loadouts = {sim::Loadout{}, blast};
  return o;
}

TEST(Simulator, AnyNumberOfWorkersGivesTheSameMatchesInTheSameOrder) {
  const std::atomic<bool> go{false};
  const auto one = sim::RunMatches(Batch(1), go, nullptr);
  const auto three = sim::RunMatches(Batch(3), go, nullptr);
  ASSERT_EQ(one.size(), 6u);
  ASSERT_EQ(three.size(), 6u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(three[i].loadout, i < 3 ? "default" : "blast");
    EXPECT_EQ(three[i].run, static_cast<int>(i % 3));
    EXPECT_EQ(three[i].seed, sim::DeriveSeed(77, static_cast<int>(i % 3)));
    EXPECT_EQ(sim::FormatHash(three[i].hash), sim::FormatHash(one[i].hash)) << i;
  }
  // Run i of each loadout shares its seed; the loadout still changes the match.
  EXPECT_EQ(one[0].seed, one[3].seed);
  EXPECT_NE(one[0].hash, one[3].hash);
  EXPECT_EQ(one[3].character, game::CharacterType::WARRIOR);
}

// Matches are handed on in order as they finish, and what waits for an earlier one stays within
// the reorder window: a batch's memory does not grow with its size.
TEST(Simulator, ResultsStreamInOrderHoldingOnlyTheWindow) {
  sim::SimulateOptions o = Batch(4);
  o.runs = 120;
  o.maxFrames = 2;
  const std::atomic<bool> go{false};
  std::vector<std::pair<std::string, int>> order;
  int mostHeld = 0;
  sim::StreamMatches(
      o, go, [&](const sim::Progress& p) { mostHeld = std::max(mostHeld, p.held); },
      [&](sim::MatchResult&& r) { order.emplace_back(r.loadout, r.run); });
  ASSERT_EQ(order.size(), 240u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].first, i < 120 ? "default" : "blast") << i;
    EXPECT_EQ(order[i].second, static_cast<int>(i % 120)) << i;
  }
  EXPECT_LE(mostHeld, sim::ReorderWindow(4));
  EXPECT_THROW(
      {
        sim::SimulateOptions huge = o;
        huge.runs = sim::kMaxRuns + 1;
        sim::StreamMatches(huge, go, nullptr, nullptr);
      },
      std::invalid_argument);
}

TEST(Simulator, AStopKeepsTheFinishedMatchesAndDropsTheOnesItCut) {
  sim::SimulateOptions o = Batch(2);
  o.runs = 40;
  o.maxFrames = 60000;
  std::atomic<bool> stop{false};
  int calls = 0;
  const auto kept = sim::RunMatches(o, stop, [&](const sim::Progress& p) {
    ++calls;
    if (p.done >= 1) stop = true;
  });
  EXPECT_GT(calls, 0);
  EXPECT_GE(kept.size(), 1u);
  EXPECT_LT(kept.size(), 80u);
  for (const sim::MatchResult& r : kept) {
    EXPECT_FALSE(r.interrupted);
    EXPECT_TRUE(r.finished || r.frames >= o.maxFrames);
  }
}

}  // namespace
