#include "measure/ElementOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace quelmar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPattern = -12345.5;  // what the arrays hold before a call

// Each operation behind one signature: a double array, an output array, and a length;
// the value it gives (MaxOf, SumOf) or 0. Inputs that are not doubles come from their
// own small arrays.
struct OpCase {
  const char* name;
  std::function<double(double* array, double* out, int32_t length, bool nullArray, bool nullOut)>
      call;
  bool hasOut;  // the operation writes to a second array
};

std::vector<OpCase> AllOps() {
  return {
      {"ScaleInPlace",
       [](double* a, double*, int32_t n, bool nullA, bool) {
         ScaleInPlace(2.0, nullA ? nullptr : a, n);
         return 0.0;
       },
       false},
      {"SquareInPlace",
       [](double* a, double*, int32_t n, bool nullA, bool) {
         SquareInPlace(nullA ? nullptr : a, n);
         return 0.0;
       },
       false},
      {"MaxOf",
       [](double* a, double*, int32_t n, bool nullA, bool) {
         return MaxOf(nullA ? nullptr : a, n);
       },
       false},
      {"SumOf",
       [](double* a, double*, int32_t n, bool nullA, bool) {
         return SumOf(nullA ? nullptr : a, n);
       },
       false},
      {"WidenFloat32",
       [](double*, double* out, int32_t n, bool nullA, bool nullOut) {
         static const float in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
         WidenFloat32(nullA ? nullptr : in, nullOut ? nullptr : out, n);
         return 0.0;
       },
       true},
      {"WidenInt32",
       [](double*, double* out, int32_t n, bool nullA, bool nullOut) {
         static const int32_t in[4] = {1, 2, 3, 4};
         WidenInt32(nullA ? nullptr : in, nullOut ? nullptr : out, n);
         return 0.0;
       },
       true},
  };
}

TEST(ElementOps, NoElementsWritesNothingAndGivesZero) {
  struct EmptyCase {
    const char* what;
    bool nullArray;
    bool nullOut;
    int32_t length;
  };
  const EmptyCase cases[] = {
      {"null array", true, false, 4},
      {"null output", false, true, 4},
      {"length 0", false, false, 0},
      {"length -1", false, false, -1},
      {"most negative length", false, false, std::numeric_limits<int32_t>::min()},
  };
  for (const OpCase& op : AllOps()) {
    for (const EmptyCase& c : cases) {
      if (c.nullOut && !op.hasOut) continue;
      SCOPED_TRACE(std::string(op.name) + ", " + c.what);
      std::vector<double> array(4, kPattern);
      std::vector<double> out(4, kPattern);
      // A pass that read the pattern would give it (MaxOf) or a multiple of it (SumOf).
      EXPECT_EQ(op.call(array.data(), out.data(), c.length, c.nullArray, c.nullOut), 0.0);
      EXPECT_EQ(array, std::vector<double>(4, kPattern));
      EXPECT_EQ(out, std::vector<double>(4, kPattern));
    }
  }
}

TEST(ElementOps, ScaleByOneLeavesEveryBitAsItWas) {
  // A signalling NaN would come back quiet from a multiplication; -0.0 and the
  // denormal would survive one, but are here to be sure nothing is rewritten.
  const uint64_t signallingNaN = 0x7FF0000000000001ull;
  double values[4] = {-0.0, 4.9e-324, 0.0, 1.5};
  std::memcpy(&values[2], &signallingNaN, sizeof signallingNaN);
  double before[4];
  std::memcpy(before, values, sizeof values);
  ScaleInPlace(1.0, values, 4);
  EXPECT_EQ(std::memcmp(values, before, sizeof values), 0);
}

TEST(ElementOps, ScaleByZeroWritesPositiveZeroEverywhere) {
  // A multiplication would leave -0.0 for negatives and NaN for infinities.
  double values[5] = {-5.0, kInf, -kInf, kNaN, 3.0};
  ScaleInPlace(0.0, values, 5);
  for (double v : values) {
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(std::signbit(v));
  }
}

TEST(ElementOps, ScaleAndSquareEveryElement) {
  double values[4] = {-3.0, 0.5, 1024.0, -0.25};
  ScaleInPlace(-0.5, values, 3);  // the last one is outside the length
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], -0.25);
  EXPECT_EQ(values[2], -512.0);
  EXPECT_EQ(values[3], -0.25);

  SquareInPlace(values, 4);
  EXPECT_EQ(values[0], 2.25);
  EXPECT_EQ(values[1], 0.0625);
  EXPECT_EQ(values[2], 262144.0);
  EXPECT_EQ(values[3], 0.0625);
}

TEST(ElementOps, MaxOfPassesOverNaN) {
  struct Case {
    std::vector<double> values;
    double max;
  };
  const Case cases[] = {
      {{7.0}, 7.0},
      {{1.0, kNaN, 3.0, kNaN, 2.0}, 3.0},
      {{-5.0, -2.0, kNaN}, -2.0},
      {{-5.0, kNaN, kNaN, -9.0}, -5.0},
      {{2.0, kInf, 1.0}, kInf},
      {{-1.0, -0.5, -7.0}, -0.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaxOf(c.values.data(), static_cast<int32_t>(c.values.size())), c.max);
  }
}

TEST(ElementOps, SumOfAddsInIndexOrder) {
  const double small[3] = {1.0, 2.0, 3.5};
  EXPECT_EQ(SumOf(small, 3), 6.5);

  // 1 added to 1e16 is lost in rounding: in index order both sums are 0, while adding
  // the two large values first (pairwise, or from the end) keeps the 1.
  const double pairwiseDiffers[3] = {1e16, 1.0, -1e16};
  EXPECT_EQ(SumOf(pairwiseDiffers, 3), 0.0);
  const double reverseDiffers[3] = {1.0, 1e16, -1e16};
  EXPECT_EQ(SumOf(reverseDiffers, 3), 0.0);
}

TEST(ElementOps, WidenConvertsEachValue) {
  const float floats[4] = {0.1f, -32768.0f, 16777217.0f, -0.0f};
  double out[5] = {kPattern, kPattern, kPattern, kPattern, kPattern};
  WidenFloat32(floats, out, 4);
  EXPECT_EQ(out[0], 0.100000001490116119384765625);
  EXPECT_EQ(out[1], -32768.0);
  EXPECT_EQ(out[2], 16777216.0);  // the float literal already rounded
  EXPECT_TRUE(std::signbit(out[3]));
  EXPECT_EQ(out[4], kPattern);

  const int32_t ints[3] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                           -1};
  WidenInt32(ints, out, 3);
  EXPECT_EQ(out[0], -2147483648.0);
  EXPECT_EQ(out[1], 2147483647.0);
  EXPECT_EQ(out[2], -1.0);
  EXPECT_TRUE(std::signbit(out[3]));  // the float call's -0.0, outside this length
  EXPECT_EQ(out[4], kPattern);
}

}  // namespace
