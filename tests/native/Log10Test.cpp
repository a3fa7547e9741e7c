// Log10::Of beside the C library's log10: the same special values, the exact levels that
// the meter relies on, and agreement within two units in the last place everywhere
// else, over random doubles of every exponent and over the values near 1 and near the
// square root of 2 where the reduction changes sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "measure/Log10.h"

namespace {

using quelmar::Log10;

constexpr double kInf = std::numeric_limits<double>::infinity();

// How many doubles lie between a and b.
int64_t UlpsApart(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  // Negative doubles counted downwards from zero, so that the scale is monotonic.
  if (ia < 0) ia = std::numeric_limits<int64_t>::min() - ia;
  if (ib < 0) ib = std::numeric_limits<int64_t>::min() - ib;
  return ia > ib ? ia - ib : ib - ia;
}

TEST(Log10, SpecialValues) {
  EXPECT_EQ(Log10::Of(0.0), -kInf);
  EXPECT_EQ(Log10::Of(-0.0), -kInf);
  EXPECT_EQ(Log10::Of(kInf), kInf);
  EXPECT_TRUE(std::isnan(Log10::Of(-1.0)));
  EXPECT_TRUE(std::isnan(Log10::Of(-kInf)));
  EXPECT_TRUE(std::isnan(Log10::Of(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Log10, LevelsTheMeterShowsExactly) {
  // 1 is full scale (0 dB) and 1e-15 the silence floor (-150 dB).
  EXPECT_EQ(Log10::Of(1.0), 0.0);
  EXPECT_EQ(10.0 * Log10::Of(1e-15), -150.0);
}

TEST(Log10, WithinTwoUlpsOfTheCLibrary) {
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> near(-1e-3, 1e-3);
  const double edges[] = {1.0, std::sqrt(2.0), std::sqrt(0.5)};
  int64_t worst = 0;
  double worstAt = 0.0;
  for (int i = 0; i < 300000; ++i) {
    double x;
    if (i % 3 == 0) {
      // Any positive finite double, subnormals included.
      const uint64_t bits = rng() >> 1;
      std::memcpy(&x, &bits, sizeof x);
      if (!(x > 0.0) || x == kInf) continue;
    } else {
      x = edges[i % 3 == 1 ? 0 : (i / 3) % 3] * (1.0 + near(rng));
    }
    const int64_t apart = UlpsApart(Log10::Of(x), std::log10(x));
    if (apart > worst) {
      worst = apart;
      worstAt = x;
    }
  }
  EXPECT_LE(worst, 2) << "at " << worstAt;
  for (double x : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), 2.0, 0.5, 10.0, 1e-300, 32768.0 * 32768.0}) {
    EXPECT_LE(UlpsApart(Log10::Of(x), std::log10(x)), 2) << x;
  }
}

}  // namespace
