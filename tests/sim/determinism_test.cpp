// A match is a function of its seed and loadout: the same pair gives the same end state, bit for
// bit, also when other matches run on other threads at the same time.
#include <gtest/gtest.h>

#include <thread>

#include "app/sim/match.h"
#include "app/sim/state_hash.h"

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

}  // namespace
