#include "engine/core/portable_math.h"

#include <cmath>
#include <limits>

// Only +, -, *, /, sqrt, nearbyint, frexp and ldexp below: each is exactly rounded (or exact) on
// every IEEE platform, so the same inputs give the same bits on every build. The compiler must
// not fuse a * b + c into one rounding on one build and two on another: the build turns floating
// contraction off.

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kLn2 = 0.69314718055994530942;
// pi/2 and ln 2 split into a head with trailing zero bits (so k * head is exact for the k these
// see) and the rest.
constexpr double kHalfPiHead = 1.57079632673412561417;
constexpr double kHalfPiTail = 6.07710050650619224932e-11;
constexpr double kLn2Head = 6.93147180369123816490e-01;
constexpr double kLn2Tail = 1.90821492927058770002e-10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Taylor series on |r| <= pi/4 + a little: the first term left out is below 1e-14 of the result.
double SinSeries(double r) {
  const double r2 = r * r;
  return r + r * r2 *
                 (-1.0 / 6 +
                  r2 * (1.0 / 120 + r2 * (-1.0 / 5040 +
                                          r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
                                                                     r2 * (1.0 / 6227020800.0))))));
}
double CosSeries(double r) {
  const double r2 = r * r;
  return 1 + r2 * (-1.0 / 2 +
                   r2 * (1.0 / 24 +
                         r2 * (-1.0 / 720 +
                               r2 * (1.0 / 40320 +
                                     r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 +
                                                                  r2 * (-1.0 / 87178291200.0)))))));
}

// x = quadrant * pi/2 + r with |r| <= pi/4 (nearly, for huge x whose reduction loses bits).
double Reduce(double x, long long& quadrant) {
  const double k = std::nearbyint(x * (2 / kPi));
  quadrant = static_cast<long long>(std::fmod(k, 4.0));
  if (quadrant < 0) quadrant += 4;
  return (x - k * kHalfPiHead) - k * kHalfPiTail;
}

double SinD(double x) {
  if (!std::isfinite(x)) return kNaN;
  if (x == 0) return x;  // keeps the sign of a zero
  long long q = 0;
  const double r = Reduce(x, q);
  switch (q) {
    case 0:
      return SinSeries(r);
    case 1:
      return CosSeries(r);
    case 2:
      return -SinSeries(r);
    default:
      return -CosSeries(r);
  }
}
double CosD(double x) {
  if (!std::isfinite(x)) return kNaN;
  long long q = 0;
  const double r = Reduce(x, q);
  switch (q) {
    case 0:
      return CosSeries(r);
    case 1:
      return -SinSeries(r);
    case 2:
      return -CosSeries(r);
    default:
      return SinSeries(r);
  }
}

// atan on [0, 1]: two half-angle steps bring t under tan(pi/16) < 0.2, where the series' first
// left-out term is below 1e-16.
double AtanUnit(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  const double t2 = t * t;
  double sum = 0;
  for (int n = 19; n >= 3; n -= 2) sum = t2 * (((n / 2) % 2 == 0 ? 1.0 : -1.0) / n + sum);
  return 4 * (t + t * sum);
}

double Atan2D(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return kNaN;
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  double a;
  if (ay == 0) {
    a = 0;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    a = kPi / 4;
  } else if (ay <= ax) {
    a = AtanUnit(ay / ax);
  } else {
    a = kHalfPi - AtanUnit(ax / ay);
  }
  if (std::signbit(x)) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

double LogD(double d) {
  int e = 0;
  double m = std::frexp(d, &e);  // d = m * 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  // log m = 2 atanh s with |s| <= 0.172: the series' first left-out term is below 1e-17.
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double sum = 0;
  for (int n = 19; n >= 3; n -= 2) sum = s2 * (1.0 / n + sum);
  return e * kLn2 + 2 * (s + s * sum);
}

double ExpD(double x) {
  if (std::isnan(x)) return x;
  // Beyond these every float result is infinite or zero.
  if (x > 89) return kInf;
  if (x < -104) return 0;
  const double k = std::nearbyint(x / kLn2);
  const double r = (x - k * kLn2Head) - k * kLn2Tail;
  double sum = 1;
  for (int n = 13; n >= 1; --n) sum = 1 + r * sum / n;
  return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace

float Sin(float x) { return static_cast<float>(SinD(x)); }
float Cos(float x) { return static_cast<float>(CosD(x)); }
float Tan(float x) { return static_cast<float>(SinD(x) / CosD(x)); }

float Asin(float x) {
  const double d = x;
  if (!(std::fabs(d) <= 1)) return static_cast<float>(kNaN);
  return static_cast<float>(Atan2D(d, std::sqrt((1 - d) * (1 + d))));
}
float Acos(float x) {
  const double d = x;
  if (!(std::fabs(d) <= 1)) return static_cast<float>(kNaN);
  return static_cast<float>(Atan2D(std::sqrt((1 - d) * (1 + d)), d));
}
float Atan2(float y, float x) { return static_cast<float>(Atan2D(y, x)); }

float Exp(float x) { return static_cast<float>(ExpD(x)); }
float Exp2(float x) { return static_cast<float>(ExpD(static_cast<double>(x) * kLn2)); }

float Log2(float x) {
  const double d = x;
  if (std::isnan(d) || d < 0) return static_cast<float>(kNaN);
  if (d == 0) return -std::numeric_limits<float>::infinity();
  if (std::isinf(d)) return x;
  int e = 0;
  const double m = std::frexp(d, &e);
  // The exponent apart, so powers of two come out exact.
  return static_cast<float>(e + LogD(m) / kLn2);
}

glm::quat AngleAxis(float radians, const glm::vec3& axis) {
  const float half = radians * 0.5f;
  return {Cos(half), axis * Sin(half)};
}

}  // namespace engine
