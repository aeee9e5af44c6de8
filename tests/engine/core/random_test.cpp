// The engine's distributions give fixed numbers for a seed: these sequences are what every build
// (libstdc++, libc++, the web build) must draw, or one seed plays two games.
#include "engine/core/random.h"

#include <climits>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct SequenceCase {
  std::string name;
  std::function<std::int64_t(engine::Random&)> draw;
  std::vector<std::int64_t> expected;
};

class RandomSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(RandomSequence, IsTheSameOnEveryBuild) {
  const SequenceCase& c = GetParam();
  engine::Random random(7);
  std::vector<std::int64_t> got;
  for (std::size_t i = 0; i < c.expected.size(); ++i) got.push_back(c.draw(random));
  EXPECT_EQ(got, c.expected);
}

// Floats and doubles are compared through their bits, so a difference in the last place shows.
template <typename Int, typename Real>
std::int64_t BitsOf(Real x) {
  Int bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
std::int64_t Bits(float f) { return BitsOf<std::int32_t>(f); }
std::int64_t Bits(double d) { return BitsOf<std::int64_t>(d); }

INSTANTIATE_TEST_SUITE_P(
    Draws, RandomSequence,
    ::testing::Values(
        SequenceCase{"Raw",
                     [](engine::Random& r) { return static_cast<std::int64_t>(r.Next()); },
                     {static_cast<std::int64_t>(13915952638675311015ull),
                      static_cast<std::int64_t>(17511516338625233250ull)}},
        SequenceCase{"IntRange",
                     [](engine::Random& r) { return r.Range(0, 100); },
                     {15, 50, 78, 46, 21, 28, 9, 18}},
        SequenceCase{"SmallSignedBetween",
                     [](engine::Random& r) { return r.Between(-3, 3); },
                     {-2, 1, -2, -1}},
        // A bound just over 2^63 redraws almost half the draws (the third raw draw here).
        SequenceCase{"RedrawingBetween",
                     [](engine::Random& r) { return r.Between(-1, INT64_MAX); },
                     {4692580601820535205, 8288144301770457440, 7229522069929557236}},
        SequenceCase{"Unit",
                     [](engine::Random& r) { return Bits(r.Unit()); },
                     {Bits(0x1.823ecap-1f), Bits(0x1.e60acep-1f), Bits(0x1.e0edcp-4f),
                      Bits(0x1.c8a8d8p-1f)}},
        SequenceCase{"FloatRange",
                     [](engine::Random& r) { return Bits(r.Range(-2.0f, 6.0f)); },
                     {Bits(0x1.023ecap+2f), Bits(0x1.660acep+2f), Bits(-0x1.0f892p+0f)}},
        SequenceCase{
            "UnitDouble",
            [](engine::Random& r) { return Bits(r.UnitDouble()); },
            {Bits(0x1.823eca63d6cdbp-1), Bits(0x1.e60acea8f4698p-1), Bits(0x1.e0edcc120696p-4)}}),
    [](const auto& info) { return info.param.name; });

TEST(Random, ShufflesToAFixedOrder) {
  engine::Random random(7);
  std::array<int, 8> items{0, 1, 2, 3, 4, 5, 6, 7};
  random.Shuffle(std::span<int>(items));
  EXPECT_EQ(items, (std::array<int, 8>{2, 3, 5, 6, 1, 0, 4, 7}));

  // Nothing to reorder draws nothing.
  engine::Random fresh(7), after(7);
  std::array<int, 1> one{9};
  after.Shuffle(std::span<int>(one));
  after.Shuffle(std::span<int>());
  EXPECT_EQ(after.Next(), fresh.Next());
  EXPECT_EQ(one[0], 9);
}

TEST(Random, RangesHoldAtTheirEdges) {
  engine::Random random(11);
  // Empty ranges give their lower end and draw nothing.
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(5, 3), 5);
  EXPECT_EQ(random.Between(4, 4), 4);
  EXPECT_EQ(random.Between(9, -9), 9);
  EXPECT_EQ(random.Next(), engine::Random(11).Next());

  std::array<int, 3> counts{};
  for (int i = 0; i < 30000; ++i) {
    const int small = random.Range(-1, 2);
    ASSERT_GE(small, -1);
    ASSERT_LE(small, 1);
    ++counts[static_cast<std::size_t>(small + 1)];

    const int wide = random.Range(INT_MIN, INT_MAX);
    ASSERT_LT(wide, INT_MAX);  // max is outside an int range

    const float unit = random.Unit();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LT(unit, 1.0f);
    const double unitDouble = random.UnitDouble();
    ASSERT_GE(unitDouble, 0.0);
    ASSERT_LT(unitDouble, 1.0);
    const float f = random.Range(-0.5f, 0.25f);
    ASSERT_GE(f, -0.5f);
    ASSERT_LE(f, 0.25f);
  }
  // Unbiased: each of three values within 3% of a third.
  for (int c : counts) EXPECT_NEAR(c, 10000, 300);

  // The whole 64-bit range passes raw draws through.
  engine::Random whole(3), raw(3);
  EXPECT_EQ(whole.Between(INT64_MIN, INT64_MAX), static_cast<std::int64_t>(raw.Next()));
}

}  // namespace
