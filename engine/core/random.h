// The engine's random numbers: one seeded generator per engine, so a run with the same seed and
// inputs makes the same choices. Main-thread only.
//
// The distributions are our own rather than the standard library's: the engine (mt19937_64) is
// specified bit for bit, but std::uniform_*_distribution are not, and libstdc++ and libc++ turn the
// same draws into different numbers. Everything here is integer arithmetic on the raw 64-bit
// draws, so one seed gives one game on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <utility>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 5489u) : mGen(seed) {}
  void Seed(std::uint64_t seed) { mGen.seed(seed); }

  /// The next raw 64 bits.
  std::uint64_t Next() { return mGen(); }

  /// An integer in [min, max], every value equally likely; min when max < min.
  std::int64_t Between(std::int64_t min, std::int64_t max) {
    if (max <= min) return min;
    const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    if (span == UINT64_MAX) return static_cast<std::int64_t>(Next());
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + Below(span + 1));
  }
  /// An int in [min, max) like the phone engine's integer range; min when the range is empty.
  int Range(int min, int max) {
    if (max <= min) return min;
    return static_cast<int>(Between(min, static_cast<std::int64_t>(max) - 1));
  }
  /// A float in [0, 1): the top 24 bits of a draw, so every result is exact.
  float Unit() { return static_cast<float>(Next() >> 40) * 0x1p-24f; }
  /// A double in [0, 1) from the top 53 bits of a draw.
  double UnitDouble() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  /// A float in [min, max] (max itself only where rounding reaches it).
  float Range(float min, float max) { return min + (max - min) * Unit(); }
  float value() { return Unit(); }

  /// Fisher-Yates: every order equally likely, the same order for the same draws on every build.
  template <typename T>
  void Shuffle(std::span<T> items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      using std::swap;
      swap(items[i - 1], items[static_cast<std::size_t>(Below(i))]);
    }
  }

 private:
  /// Uniform in [0, bound) for bound >= 1: the 2^64 mod bound lowest draws, which would make the
  /// low results likelier, are redrawn (fewer than half the draws even at the worst bound).
  std::uint64_t Below(std::uint64_t bound) {
    const std::uint64_t reject = (0 - bound) % bound;  // 2^64 mod bound
    for (;;) {
      const std::uint64_t x = Next();
      if (x >= reject) return x % bound;
    }
  }

  std::mt19937_64 mGen;
};

}  // namespace engine
