#include "measure/Log10.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace quelmar {

namespace {

// log10(2) split so that e * kLog10Of2High is exact for every binary exponent e.
constexpr double kLog10Of2High = 0x1.34413p-2;
constexpr double kLog10Of2Low = 0x1.427de7fbcc47cp-24;
constexpr double kInverseLn10 = 0x1.bcb7b1526e50ep-2;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// 2/(2k+1) for k = 1 to 10: log(1+f) = 2s + s * (c1 z + c2 z^2 + ...) with s = f/(2+f)
// and z = s^2. With 1+f within [sqrt(1/2), sqrt(2)], z is below 0.0295 and the terms
// left out are below 2^-60 of the result.
constexpr double kC1 = 2.0 / 3, kC2 = 2.0 / 5, kC3 = 2.0 / 7, kC4 = 2.0 / 9, kC5 = 2.0 / 11,
                 kC6 = 2.0 / 13, kC7 = 2.0 / 15, kC8 = 2.0 / 17, kC9 = 2.0 / 19, kC10 = 2.0 / 21;

}  // namespace

double Log10::Of(double x) noexcept {
  if (!(x > 0.0) || x == std::numeric_limits<double>::infinity()) {
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    return x > 0.0 ? x : std::numeric_limits<double>::quiet_NaN();
  }
  // The silence floor of every level, P + 1e-15 for P = 0: exactly -15, so that a
  // silent window reads -150 dB to the last bit.
  if (x == 1e-15) return -15.0;
  int32_t e = 0;
  if (x < std::numeric_limits<double>::min()) {
    x *= 0x1p54;  // subnormal: made normal first
    e = -54;
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  e += static_cast<int32_t>(bits >> 52) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  // log(m) = f - (f^2/2 - s * (f^2/2 + R)): f is exact, and the part that is rounded is
  // small beside it.
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  // Odd and even powers apart, so that the two chains run side by side.
  const double odd = z * (kC1 + w * (kC3 + w * (kC5 + w * (kC7 + w * kC9))));
  const double even = w * (kC2 + w * (kC4 + w * (kC6 + w * (kC8 + w * kC10))));
  const double halfSquare = 0.5 * f * f;
  const double logM = f - (halfSquare - s * (halfSquare + odd + even));
  const double ex = static_cast<double>(e);
  return ex * kLog10Of2High + (ex * kLog10Of2Low + logM * kInverseLn10);
}

}  // namespace quelmar
