// The engine's random numbers: one seeded generator per engine, so a run with the same seed and
// inputs makes the same choices. Main-thread only.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 5489u) : mGen(seed) {}
  void Seed(std::uint64_t seed) { mGen.seed(seed); }
  /// A float in [min, max].
  float Range(float min, float max) {
    return min + (max - min) * std::uniform_real_distribution<float>(0, 1)(mGen);
  }
  /// An int in [min, max) like the phone engine's integer range; min when the range is empty.
  int Range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(mGen);
  }
  float value() { return Range(0.0f, 1.0f); }
  std::mt19937_64& generator() { return mGen; }

 private:
  std::mt19937_64 mGen;
};

}  // namespace engine
