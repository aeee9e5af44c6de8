/*
 * Checks the engine's float math functions in three ways. A dense sweep compares each function
 * with the double-precision C library and allows one representable float of difference. A table of
 * single inputs then demands exact answers at zeros, infinities, NaNs and overflow, where a sweep
 * says little. Last, quaternions built by the engine are compared with glm's, component by
 * component.
 */
#include "engine/core/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.14159265358979f;

// Distance in representable floats (0 for equal values, also +0 and -0).
std::int64_t Ulps(float a, float b) {
  // Float bits are sign and magnitude, so negative values are flipped to make the integers rise
  // with the floats. Both zeros map to 0, and the smallest values on either side map to -1 and 1,
  // a distance of 2. The 64-bit type matters because the gap between large values of opposite sign
  // does not fit in 32 bits.
  const auto ordered = [](float f) {
    const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(f));
    return bits < 0 ? -(bits & 0x7fffffff) : bits;
  };
  return std::abs(ordered(a) - ordered(b));
}

struct Function {
  std::string name;
  std::function<float(float)> ours;
  std::function<double(double)> reference;  // the C library in double, rounded once to float
  float lo, hi;
};
// GoogleTest finds this overload by argument type and prints the name. Without it, a parameter of
// this type would be shown as raw bytes.
void PrintTo(const Function& f, std::ostream* os) { *os << f.name; }

class PortableMath : public ::testing::TestWithParam<Function> {};

// Across the range each is used in, every result is the true value rounded to a neighbouring
// float: what the game computed before, give or take the last place.
TEST_P(PortableMath, StaysWithinAnUlpOfTheTrueValue) {
  const Function& f = GetParam();
  constexpr int kSteps = 200000;
  std::int64_t worst = 0;
  float worstAt = 0;
  for (int i = 0; i <= kSteps; ++i) {
    // Both ends are included. From -1000 to 1000 the step is 0.01, and i = 100000 gives exactly 0.
    // The step counts stay below 2^24, so their conversion to float is exact.
    const float x = f.lo + (f.hi - f.lo) * (static_cast<float>(i) / kSteps);
    const float want = static_cast<float>(f.reference(x));
    const std::int64_t d = Ulps(f.ours(x), want);
    // Only the first input with the largest error is kept, so a bad function gives one failure
    // with a place to start, not thousands.
    if (d > worst) {
      worst = d;
      worstAt = x;
    }
  }
  EXPECT_LE(worst, 1) << f.name << " at " << worstAt;
}

// The ranges keep results finite and normal: Exp2 runs from the smallest normal float, 2^-126, to
// 2^127, and Tan stops short of pi/2, about 1.5708. The narrow rows near zero and near one exist
// because results there are tiny, so one float step is tiny too, and the wide sweeps barely sample
// them.
INSTANTIATE_TEST_SUITE_P(
    Functions, PortableMath,
    ::testing::Values(
        Function{"Sin", engine::Sin, [](double x) { return std::sin(x); }, -1000, 1000},
        Function{"SinNearZero", engine::Sin, [](double x) { return std::sin(x); }, -1e-3f, 1e-3f},
        Function{"Cos", engine::Cos, [](double x) { return std::cos(x); }, -1000, 1000},
        Function{"Tan", engine::Tan, [](double x) { return std::tan(x); }, -1.5f, 1.5f},
        Function{"Asin", engine::Asin, [](double x) { return std::asin(x); }, -1, 1},
        Function{"Acos", engine::Acos, [](double x) { return std::acos(x); }, -1, 1},
        Function{"Atan2OverX", [](float x) { return engine::Atan2(x, 0.75f); },
                 [](double x) { return std::atan2(x, 0.75); }, -50, 50},
        Function{"Atan2OverY", [](float x) { return engine::Atan2(-0.3f, x); },
                 [](double x) { return std::atan2(-0.3, x); }, -50, 50},
        Function{"Exp", engine::Exp, [](double x) { return std::exp(x); }, -87, 88},
        Function{"Exp2", engine::Exp2, [](double x) { return std::exp2(x); }, -126, 127},
        Function{"Log2", engine::Log2, [](double x) { return std::log2(x); }, 1e-6f, 1e6f},
        Function{"Log2NearOne", engine::Log2, [](double x) { return std::log2(x); }, 0.99f, 1.01f}),
    [](const ::testing::TestParamInfo<Function>& info) { return info.param.name; });

// The engine function is called while the parameter list is built, so the test body only compares
// two stored values.
struct Special {
  std::string name;
  float got;
  float want;
};
void PrintTo(const Special& s, std::ostream* os) { *os << s.name; }

class PortableMathSpecial : public ::testing::TestWithParam<Special> {};

// Zeros, infinities and NaNs give the C library's answers, signs included.
TEST_P(PortableMathSpecial, GivesTheCLibrarysAnswer) {
  const Special& s = GetParam();
  // NaN compares unequal even to itself, so it needs its own check. Its sign is not compared.
  if (std::isnan(s.want)) {
    EXPECT_TRUE(std::isnan(s.got)) << s.got;
  } else {
    EXPECT_EQ(s.got, s.want);
    // Equality treats 0 and -0 as the same, so only this line catches a lost sign, as in Atan2(-0,
    // 1), which must give -0.
    EXPECT_EQ(std::signbit(s.got), std::signbit(s.want));
  }
}

// Exp(100) is about 2.7e43, above the largest float of about 3.4e38, so infinity is expected.
// Exp(-200) lies below the smallest subnormal and becomes 0. For Atan2 with two zeros, the sign of
// the second decides between 0 and pi.
INSTANTIATE_TEST_SUITE_P(
    Values, PortableMathSpecial,
    ::testing::Values(Special{"SinOfInfinity", engine::Sin(kInf), kNaN},
                      Special{"CosOfNaN", engine::Cos(kNaN), kNaN},
                      Special{"SinOfMinusZero", engine::Sin(-0.0f), -0.0f},
                      Special{"TanOfMinusZero", engine::Tan(-0.0f), -0.0f},
                      Special{"AsinAboveOne", engine::Asin(1.0001f), kNaN},
                      Special{"AcosOfMinusOne", engine::Acos(-1), kPi},
                      Special{"Atan2ZeroZero", engine::Atan2(0, 0), 0},
                      Special{"Atan2ZeroMinusZero", engine::Atan2(0, -0.0f), kPi},
                      Special{"Atan2MinusZeroMinusOne", engine::Atan2(-0.0f, -1), -kPi},
                      Special{"Atan2MinusZeroOne", engine::Atan2(-0.0f, 1), -0.0f},
                      Special{"Atan2OneZero", engine::Atan2(1, 0), kPi / 2},
                      Special{"Atan2InfInf", engine::Atan2(kInf, kInf), kPi / 4},
                      Special{"Atan2InfMinusInf", engine::Atan2(-kInf, -kInf), -3 * kPi / 4},
                      Special{"Atan2NaN", engine::Atan2(kNaN, 1), kNaN},
                      Special{"ExpOverflow", engine::Exp(100), kInf},
                      Special{"ExpUnderflow", engine::Exp(-200), 0},
                      Special{"ExpOfMinusInfinity", engine::Exp(-kInf), 0},
                      Special{"Exp2OfIntegerIsExact", engine::Exp2(-7), 0.0078125f},
                      Special{"Exp2OfZero", engine::Exp2(0), 1},
                      Special{"Log2OfPowerOfTwoIsExact", engine::Log2(1024), 10},
                      Special{"Log2OfOne", engine::Log2(1), 0},
                      Special{"Log2OfZero", engine::Log2(0), -kInf},
                      Special{"Log2OfNegative", engine::Log2(-1), kNaN}),
    [](const ::testing::TestParamInfo<Special>& info) { return info.param.name; });

// The engine's rotations are built from these, and agree with glm's to rounding.
TEST(PortableMathRotation, AngleAxisMatchesGlm) {
  // The axis must have unit length, or the quaternion built from it would not be a pure rotation.
  const glm::vec3 axis = glm::normalize(glm::vec3{0.2f, 1, -0.4f});
  // The range passes a full turn, about 6.283, in both directions. Rounding that builds up in the
  // angle does no harm, as both libraries receive the same value.
  for (float a = -7; a <= 7; a += 0.01f) {
    const glm::quat ours = engine::AngleAxis(a, axis);
    const glm::quat theirs = glm::angleAxis(a, axis);
    // Components lie between -1 and 1, where floats just below 1 are about 6e-8 apart, so the
    // tolerance is roughly three steps. A quaternion and its negation are the same rotation, yet
    // this check also requires matching signs.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ours[i], theirs[i], 2e-7f) << "angle " << a;
  }
}

}  // namespace
