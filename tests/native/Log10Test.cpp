// Log10::Of: the special values, the exact levels that the meter relies on, and
// agreement within two units in the last place with the true value (long double's
// log10, eleven bits wider here) over random doubles of every exponent, over the
// values near 1 and near the square root of 2 where the reduction changes sides, and
// over every step of a mantissa's top bits, where its table changes slices. Built for
// the 32-bit Windows build too, whose integer work on a double's halves differs. OfTwo
// gives Of's bits in both lanes, whatever the other lane holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "measure/Log10.h"

namespace {

using quelmar::Log10;

constexpr double kInf = std::numeric_limits<double>::infinity();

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

// How far a double lies from the true value, in units of the last place of the double
// nearest to it.
double UlpsFrom(double a, long double truth) {
  const double nearest = static_cast<double>(truth);
  const double ulp = std::nextafter(std::fabs(nearest), kInf) - std::fabs(nearest);
  return static_cast<double>(std::fabs(static_cast<long double>(a) - truth) / ulp);
}

TEST(Log10, WithinTwoUlpsOfTheTrueValue) {
  static_assert(std::numeric_limits<long double>::digits >= 64, "the truth needs more bits");
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> near(-1e-3, 1e-3);
  const double edges[] = {1.0, std::sqrt(2.0), std::sqrt(0.5)};
  double worst = 0.0;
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
    if (x == 1.0) continue;
    const double apart = UlpsFrom(Log10::Of(x), std::log10(static_cast<long double>(x)));
    if (apart > worst) {
      worst = apart;
      worstAt = x;
    }
  }
  EXPECT_LE(worst, 2.0) << "at " << worstAt;
  for (double x : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), 2.0, 0.5, 10.0, 1e-300, 32768.0 * 32768.0}) {
    EXPECT_LE(UlpsFrom(Log10::Of(x), std::log10(static_cast<long double>(x))), 2.0) << x;
  }
}

// Every value of a mantissa's top twelve bits, with the bits below them clear, just set,
// set in the low 32-bit word only and all set: both sides of every edge between the
// reduction's slices (and of its change of binade at the square root of two), in the
// binades where the levels fall and at the ends of the range.
TEST(Log10, WithinTwoUlpsAtEveryStepOfTheTopMantissaBits) {
  struct Binade {
    const char* name;
    uint64_t exponent;  // biased
  };
  const Binade binades[] = {
      {"[0.5, 1)", 0x3FE},           {"[1, 2)", 0x3FF},
      {"around 1e-15", 0x3CD},       {"the smallest normal binade", 0x001},
      {"the largest binade", 0x7FE}, {"subnormals", 0x000},
  };
  constexpr int kTopBits = 12;
  constexpr uint64_t kBelow = (uint64_t{1} << (52 - kTopBits)) - 1;
  const uint64_t lows[] = {0, 1, 0xFFFFFFFF, kBelow};
  for (const Binade& b : binades) {
    double worst = 0.0;
    double worstAt = 0.0;
    for (uint64_t top = 0; top < (uint64_t{1} << kTopBits); ++top) {
      for (uint64_t low : lows) {
        const uint64_t bits = (b.exponent << 52) | (top << (52 - kTopBits)) | low;
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (x == 0.0) continue;  // the one zero among the subnormals
        const double apart = UlpsFrom(Log10::Of(x), std::log10(static_cast<long double>(x)));
        if (apart > worst) {
          worst = apart;
          worstAt = x;
        }
      }
    }
    EXPECT_LE(worst, 2.0) << b.name << ", at " << worstAt;
  }
}

// The same bits as Of for each lane: values from every binade and the edges of the
// reduction's slices, paired with each other and with the values OfTwo leaves to Of
// (zero, subnormals, infinity, NaN, negatives) on either side.
TEST(Log10, OfTwoGivesOfsBitsInBothLanes) {
  std::mt19937_64 rng(20261231);
  std::vector<double> values = {1.0,
                                1e-15,
                                std::nextafter(1e-15, 1.0),
                                std::nextafter(1e-15, 0.0),
                                0.5,
                                2.0,
                                std::sqrt(2.0),
                                std::sqrt(0.5),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                0.0,
                                -0.0,
                                -1.0,
                                kInf,
                                -kInf,
                                std::numeric_limits<double>::quiet_NaN()};
  for (uint64_t top = 0; top < 128; ++top) {
    for (uint64_t exponent : {0x3FEull, 0x3FFull, 0x3CDull, 0x001ull, 0x7FEull}) {
      const uint64_t bits = (exponent << 52) | (top << 45) | (rng() >> 19);
      double x;
      std::memcpy(&x, &bits, sizeof x);
      values.push_back(x);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(x);
  }
  const auto same = [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
  };
  int differing = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // Each value beside its neighbour, beside itself and beside a special one.
    for (size_t j : {i, (i + 1) % values.size(), static_cast<size_t>(i % 17)}) {
      const Log10::Two two = Log10::OfTwo(values[i], values[j]);
      if (!same(two.first, Log10::Of(values[i])) || !same(two.second, Log10::Of(values[j]))) {
        if (++differing <= 5) {
          ADD_FAILURE() << values[i] << " and " << values[j] << ": " << two.first << " "
                        << two.second;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
