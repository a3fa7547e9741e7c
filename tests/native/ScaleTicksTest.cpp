/*
 * Checks which dB values get a tick on a meter's scale, which of those get a label, and the pixel
 * row each lands on. Compute fills a caller-owned array of kMaxTicks entries from the top of the
 * range downward and returns how many it wrote; entries past that count must not be read. The
 * tests cover ordinary ranges, exact rows, and ranges that are empty, reversed or not finite.
 */
#include "ui/meter/ScaleTicks.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using quelmar::ScaleTicks;

// The ends of a range with the expected counts; firstValue is the topmost tick, lastValue the
// lowest.
struct Range {
  double minDb;
  double maxDb;
  int ticks;
  int labels;
  double firstValue;
  double lastValue;
};

int Labels(const ScaleTicks::Tick* ticks, int count) {
  int labels = 0;
  for (int i = 0; i < count; ++i) labels += ticks[i].labelled ? 1 : 0;
  return labels;
}

TEST(ScaleTicks, EveryEvenValueGetsATickAndEveryFourthDbALabel) {
  // For -50.5..3.5 the even values run from 2 down to -50, which is 52 / 2 + 1 = 27 ticks, and the
  // multiples of 4 from 0 down to -48 give 13 labels.
  const Range ranges[] = {
      {-48.0, 0.0, 25, 13, 0.0, -48.0},    // the default range
      {-24.0, 20.0, 23, 12, 20.0, -24.0},  // K-20
      {-24.0, 14.0, 20, 10, 14.0, -24.0},  // K-14: the top tick has no label
      {-24.0, 12.0, 19, 10, 12.0, -24.0},  // K-12
      {-50.5, 3.5, 27, 13, 2.0, -50.0},    // odd ends: no tick of their own
      {-52.0, -3.0, 25, 13, -4.0, -52.0},  // a negative odd top still reaches the bottom
      {-196.0, 48.0, 123, 62, 48.0, -196.0},
  };
  ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.maxDb);
    const int count = ScaleTicks::Compute(r.minDb, r.maxDb, 40, 300, ticks);
    // Fatal on purpose: the lines below index with count - 1.
    ASSERT_EQ(count, r.ticks);
    EXPECT_EQ(Labels(ticks, count), r.labels);
    EXPECT_DOUBLE_EQ(ticks[0].value, r.firstValue);
    EXPECT_DOUBLE_EQ(ticks[count - 1].value, r.lastValue);
    for (int i = 1; i < count; ++i) {
      EXPECT_DOUBLE_EQ(ticks[i].value, ticks[i - 1].value - 2.0);
      EXPECT_GE(ticks[i].row, ticks[i - 1].row);
      EXPECT_EQ(ticks[i].labelled, static_cast<long long>(ticks[i].value) % 4 == 0);
    }
  }
}

TEST(ScaleTicks, TicksSitOnTheBarsRows) {
  struct Row {
    double minDb, maxDb, value;
    int32_t row;
  };
  // A row is 40 plus the distance below the top as a share of 300 rows, rounded with halves going
  // down the screen. In -48..0, -2 lies 2 / 48 * 300 = 12.5 rows down, so 52.5 becomes 53.
  const Row rows[] = {{-48.0, 0.0, 0.0, 40},   {-48.0, 0.0, -2.0, 53},   {-48.0, 0.0, -4.0, 65},
                      {-48.0, 0.0, -6.0, 78},  {-48.0, 0.0, -46.0, 328}, {-48.0, 0.0, -48.0, 340},
                      {-24.0, 20.0, 20.0, 40}, {-24.0, 20.0, 16.0, 67},  {-24.0, 20.0, -24.0, 340},
                      {-24.0, 14.0, 12.0, 56}, {-24.0, 12.0, 12.0, 40}};
  ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    const int count = ScaleTicks::Compute(r.minDb, r.maxDb, 40, 300, ticks);
    bool found = false;
    for (int i = 0; i < count; ++i) {
      if (ticks[i].value == r.value) {
        EXPECT_EQ(ticks[i].row, r.row);
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(ScaleTicks, EmptyAndBrokenRangesDrawAtMostTheTickOnTheRange) {
  ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
  // A range of a single even value keeps its one tick, on the top row; a single odd value has
  // none.
  ASSERT_EQ(ScaleTicks::Compute(-6.0, -6.0, 40, 300, ticks), 1);
  EXPECT_DOUBLE_EQ(ticks[0].value, -6.0);
  EXPECT_EQ(ticks[0].row, 40);
  EXPECT_EQ(ScaleTicks::Compute(-7.0, -7.0, 40, 300, ticks), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ScaleTicks::Compute(nan, 0.0, 40, 300, ticks), 0);
  EXPECT_EQ(ScaleTicks::Compute(-48.0, std::numeric_limits<double>::infinity(), 40, 300, ticks), 0);
  EXPECT_EQ(ScaleTicks::Compute(0.0, -48.0, 40, 300, ticks), 0);
}

}  // namespace
