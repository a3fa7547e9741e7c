#include "ui/meter/BarGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using quelmar::BarGeometry;
using quelmar::MeterZone;

constexpr int32_t kY = 40;
constexpr int32_t kHeight = 300;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The table a bar starts with: 36, 36 and 228 rows from 0 dB down to -48 dB.
const MeterZone kInitial[4] = {{0.0, 36, quelmar::kZoneRed},
                               {-6.0, 36, quelmar::kZoneYellow},
                               {-12.0, 228, quelmar::kZoneGreen},
                               {-48.0, 0, quelmar::kZoneGreen}};
const MeterZone kK20[4] = {{20.0, 109, quelmar::kZoneRed},
                           {4.0, 27, quelmar::kZoneYellow},
                           {0.0, 164, quelmar::kZoneGreen},
                           {-24.0, 0, quelmar::kZoneGreen}};

// The filled rows as a set, top to bottom, with each row's zone.
std::vector<int> FilledRows(const BarGeometry::Fill& fill) {
  std::vector<int> zoneOfRow(kY + kHeight + 1, -1);
  for (int32_t r = 0; r < fill.count; ++r) {
    for (int32_t row = fill.rects[r].top; row < fill.rects[r].top + fill.rects[r].rows; ++row) {
      EXPECT_EQ(zoneOfRow[row], -1) << "row " << row << " filled twice";
      zoneOfRow[row] = fill.rects[r].zone;
    }
  }
  return zoneOfRow;
}

struct FillCase {
  const MeterZone (*zones)[4];
  double level;
  int firstRow;  // -1: nothing filled
};

TEST(BarGeometry, RmsFillCoversTheRowsOfTheZonesItReaches) {
  const FillCase cases[] = {
      {&kInitial, -12.0, 112},  // exactly zone 2
      {&kInitial, -6.0, 76},    // zones 2 and 1
      {&kInitial, 0.0, 40},     // the whole bar
      {&kInitial, 3.0, 40},     // above the top: all zones
      {&kInitial, -30.0, 226},  // half of zone 2: 114 rows
      {&kInitial, -48.0, -1},   // the bottom level fills nothing
      {&kInitial, -300.0, -1},  // silence
      {&kK20, 0.0, 176},        // a K-20 reading of 0 fills exactly the green zone
      {&kInitial, kNaN, 40},    // not a number: every comparison fails, all full
      {&kInitial, kInf, 40},   {&kInitial, -kInf, -1},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.level);
    const BarGeometry::Fill fill = BarGeometry::RmsFill(*c.zones, c.level, kY, kHeight);
    const std::vector<int> rows = FilledRows(fill);
    int first = -1;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      if (rows[row] >= 0) {
        first = row;
        break;
      }
    }
    EXPECT_EQ(first, c.firstRow);
    if (first >= 0) {
      // Filled without a gap down to the bar's last row, and never beyond it.
      for (int row = first; row < kY + kHeight; ++row) EXPECT_GE(rows[row], 0) << row;
      EXPECT_EQ(rows[kY + kHeight], -1);
    }
  }
}

TEST(BarGeometry, FillRowsTakeTheirZonesColourFromTheBottomUp) {
  const std::vector<int> rows = FilledRows(BarGeometry::RmsFill(kInitial, -3.0, kY, kHeight));
  EXPECT_EQ(rows[339], 2);
  EXPECT_EQ(rows[112], 2);
  EXPECT_EQ(rows[111], 1);
  EXPECT_EQ(rows[76], 1);
  EXPECT_EQ(rows[75], 0);
  EXPECT_EQ(rows[58], 0);  // half of zone 0: floor(76.5 - 18)
  EXPECT_EQ(rows[57], -1);
}

TEST(BarGeometry, LineRowMapsTheRangeOntoTheBarAndAboveItOntoTheTopRow) {
  struct Case {
    double bottom, top;  // the range, dB
    double v;
    bool onBar;
    int32_t row;
  };
  const Case cases[] = {
      {-48.0, 0.0, 0.0, true, 40},
      {-48.0, 0.0, -48.0, true, 340},
      {-48.0, 0.0, -6.0, true, 78},
      {-48.0, 0.0, -12.0, true, 115},
      {-48.0, 0.0, -2.0, true, 53},
      {-48.0, 0.0, -1e-7, true, 40},
      // At or above the top: a full-scale square measures a hair above 0 dB.
      {-48.0, 0.0, 1e-7, true, 40},
      {-48.0, 0.0, 0.0001, true, 40},
      {-48.0, 0.0, 0.1, true, 40},
      {-48.0, 0.0, 3.0, true, 40},
      {-48.0, 0.0, kInf, true, 40},
      {-24.0, 20.0, 20.0000001, true, 40},
      {-24.0, 20.0, 26.0, true, 40},
      {-24.0, 20.0, 0.0, true, 176},
      // Below the bottom and not a number: no row.
      {-48.0, 0.0, -48.1, false, 0},
      {-48.0, 0.0, -300.0, false, 0},
      {-48.0, 0.0, -kInf, false, 0},
      {-48.0, 0.0, kNaN, false, 0},
      {-48.0, 0.0, -kNaN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " on " << c.bottom << " to " << c.top);
    int32_t row = -1;
    ASSERT_EQ(BarGeometry::LineRow(c.v, c.bottom, c.top, kY, kHeight, row), c.onBar);
    if (c.onBar) {
      EXPECT_EQ(row, c.row);
    } else {
      EXPECT_EQ(row, -1);  // nothing written for a level without a row
    }
  }
}

TEST(BarGeometry, EmptyOrBrokenRangesHaveNoRows) {
  int32_t row = 7;
  EXPECT_FALSE(BarGeometry::LineRow(-6.0, -6.0, -6.0, kY, kHeight, row));
  EXPECT_FALSE(BarGeometry::LineRow(-6.0, kNaN, 0.0, kY, kHeight, row));
  // Above the top of a range that has none is no top row either.
  EXPECT_FALSE(BarGeometry::LineRow(3.0, -6.0, -6.0, kY, kHeight, row));
  EXPECT_FALSE(BarGeometry::LineRow(3.0, -48.0, kNaN, kY, kHeight, row));
  EXPECT_FALSE(BarGeometry::LineRow(3.0, 0.0, -48.0, kY, kHeight, row));
  EXPECT_EQ(row, 7);

  // All four levels equal: nothing to fill, whatever the level.
  const MeterZone flat[4] = {{-6.0, 0, quelmar::kZoneRed},
                             {-6.0, 0, quelmar::kZoneYellow},
                             {-6.0, 300, quelmar::kZoneGreen},
                             {-6.0, 0, quelmar::kZoneGreen}};
  for (double level : {-6.0, -20.0, 0.0, kNaN}) {
    SCOPED_TRACE(level);
    const BarGeometry::Fill fill = BarGeometry::RmsFill(flat, level, kY, kHeight);
    EXPECT_EQ(fill.count, 0);
  }
}

TEST(BarGeometry, MarkerTakesTheColourOfTheZoneHoldingIt) {
  struct Case {
    double level;
    int32_t zone;
  };
  // On a boundary the lower zone's colour wins.
  const Case cases[] = {{-30.0, 2}, {-12.0, 2}, {-11.9, 1}, {-6.0, 1}, {-5.9, 0}, {0.0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(BarGeometry::MarkerZone(kInitial, c.level), c.zone) << c.level;
  }
}

TEST(BarGeometry, CustomSplitGivesTheRemainderToTheBottomZone) {
  struct Case {
    double levels[4];
    int32_t heights[3];
  };
  const Case cases[] = {
      {{0.0, -6.0, -12.0, -48.0}, {38, 38, 224}},
      {{20.0, 4.0, 0.0, -24.0}, {109, 27, 164}},  // the K-20 table
      {{14.0, 4.0, 0.0, -24.0}, {79, 32, 189}},
      {{12.0, 4.0, 0.0, -24.0}, {67, 33, 200}},
      {{-6.0, -6.0, -6.0, -6.0}, {0, 0, 300}},  // empty range: no division by zero
  };
  for (const Case& c : cases) {
    int32_t heights[3] = {-1, -1, -1};
    BarGeometry::CustomSplit(c.levels[0], c.levels[1], c.levels[2], c.levels[3], 300, heights);
    EXPECT_EQ(heights[0], c.heights[0]) << c.levels[0];
    EXPECT_EQ(heights[1], c.heights[1]) << c.levels[0];
    EXPECT_EQ(heights[2], c.heights[2]) << c.levels[0];
  }
}

}  // namespace
