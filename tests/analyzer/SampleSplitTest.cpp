// The split of a read into pins, against the plain loop it must equal: every length
// around the vector width and the 16-bit read, the extremes of both polarities, a start
// that is not aligned, and the doubles that need their squares summed wider.
#include "analyzer/SampleSplit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using analyzer::SampleSplit;
using analyzer::StretchReport;

struct Int16Case {
  const char* name;
  int channels;
  int64_t frames;
  int16_t fill;   // every sample, or 0: random codes with -32768 and 32767 among them
  size_t offset;  // samples the input starts after an aligned one
};

void PrintTo(const Int16Case& c, std::ostream* os) { *os << c.name; }

class SplitInt16 : public ::testing::TestWithParam<Int16Case> {};

TEST_P(SplitInt16, CopiesEachChannelAndSumsItExactly) {
  const Int16Case& c = GetParam();
  const size_t count = static_cast<size_t>(c.frames) * c.channels;
  std::vector<int16_t> storage(count + c.offset + 8);
  int16_t* in = storage.data() + c.offset;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> code(-32768, 32767);
  for (size_t i = 0; i < count; ++i) {
    in[i] = c.fill != 0 ? c.fill : static_cast<int16_t>(code(random));
  }
  if (c.fill == 0 && count > 2) {
    // The extremes near the end, where the loop one sample at a time takes them.
    in[count - 1] = -32768;
    in[count - 2] = 32767;
  }
  std::vector<int16_t> left(static_cast<size_t>(c.frames) + 1, 1234);
  std::vector<int16_t> right(static_cast<size_t>(c.frames) + 1, 1234);
  int16_t* const out[2] = {left.data(), right.data()};
  StretchReport::Plain sums;
  SampleSplit::Int16(in, c.channels, c.frames, out, &sums);

  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const int from = c.channels == 2 ? ch : 0;
    int32_t peak = 0;
    long double sum = 0.0L;
    for (int64_t i = 0; i < c.frames; ++i) {
      const int32_t x = in[static_cast<size_t>(i * c.channels + from)];
      peak = std::max(peak, std::abs(x));
      sum += static_cast<long double>(x) * x;
      if (c.channels == 2) {
        ASSERT_EQ(x, out[ch][i]) << "frame " << i;
      }
    }
    EXPECT_EQ(peak / 32768.0, sums.peak[ch]);
    EXPECT_EQ(sum / (32768.0L * 32768.0L), sums.sumSquares[ch]);
    // Nothing is written past the frames, and one channel is not copied at all.
    const int64_t written = c.channels == 2 ? c.frames : 0;
    for (size_t i = static_cast<size_t>(written); i < left.size(); ++i) {
      ASSERT_EQ(1234, out[ch][i]) << "sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SplitInt16,
    ::testing::Values(Int16Case{"empty", 2, 0, 0, 0}, Int16Case{"one_frame", 2, 1, 0, 0},
                      Int16Case{"seven_frames", 2, 7, 0, 1}, Int16Case{"eight_frames", 2, 8, 0, 0},
                      Int16Case{"nine_frames", 2, 9, 0, 3},
                      Int16Case{"a_16_bit_read", 2, 1 << 14, 0, 0},
                      Int16Case{"a_16_bit_read_and_some", 2, (1 << 14) + 5, 0, 1},
                      Int16Case{"mono_unaligned", 1, 1001, 0, 1},
                      Int16Case{"mono_a_16_bit_read", 1, 1 << 14, 0, 0},
                      // Pairs of -32768 square to 2^31, beyond a signed 32-bit lane.
                      Int16Case{"all_negative_full_scale", 2, 4099, -32768, 0},
                      Int16Case{"mono_all_negative_full_scale", 1, 4099, -32768, 2},
                      Int16Case{"all_positive_full_scale", 2, 4099, 32767, 0}),
    [](const ::testing::TestParamInfo<Int16Case>& p) { return std::string(p.param.name); });

// Doubles are scaled into the pins; their sums keep every sample's true size, count what is
// not a number or infinite as full scale, and go wide where the squares pass DBL_MAX.
TEST(SplitDouble, ScalesThePinsAndSumsEverySampleAtItsTrueSize) {
  constexpr double kFullScale = 32768.0;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> in = {0.5, -0.25, nan, 1.5, -inf, 1e200, 0.125, -1.0, 1e-3, 2.0};
  std::vector<double> left(5), right(5);
  double* const out[2] = {left.data(), right.data()};
  StretchReport::Plain sums;
  SampleSplit::Double(in.data(), 2, 5, kFullScale, out, &sums);
  for (int64_t i = 0; i < 5; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const double x = in[static_cast<size_t>(2 * i + ch)];
      if (std::isnan(x)) {
        EXPECT_TRUE(std::isnan(out[ch][i]));
      } else {
        EXPECT_EQ(x * kFullScale, out[ch][i]);
      }
    }
  }
  // Left: 0.5, NaN (1), -inf (1), 0.125, 1e-3; right: -0.25, 1.5, 1e200, -1, 2.
  EXPECT_EQ(1.0, sums.peak[0]);
  EXPECT_EQ(1e200, sums.peak[1]);
  const long double leftSum = 0.25L + 1.0L + 1.0L + 0.015625L + 1e-6L;
  EXPECT_NEAR(static_cast<double>(leftSum), static_cast<double>(sums.sumSquares[0]), 1e-15);
  const long double big = 1e200L * 1e200L;
  EXPECT_GT(big, static_cast<long double>(DBL_MAX));
  EXPECT_NEAR(1.0, static_cast<double>(sums.sumSquares[1] / big), 1e-15);

  // One channel: its pin and both channels' sums.
  std::vector<double> mono(4);
  double* const one[2] = {mono.data(), mono.data()};
  SampleSplit::Double(in.data(), 1, 2, kFullScale, one, &sums);
  EXPECT_EQ(0.5 * kFullScale, mono[0]);
  EXPECT_EQ(-0.25 * kFullScale, mono[1]);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(0.5, sums.peak[ch]);
    EXPECT_EQ(0.3125L, sums.sumSquares[ch]);
  }
}

}  // namespace
