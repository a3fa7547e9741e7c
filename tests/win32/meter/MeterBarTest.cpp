#include "ui/meter/MeterBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "meter/MeterTestPanel.h"
#include "support/WindowTestSupport.h"
#include "ui/meter/BarGeometry.h"

namespace {

using quelmar::MeterBar;
using quelmar_test::kPanelBack;
using quelmar_test::MeterTestPanel;
using quelmar_test::Near;

constexpr MeterBar::Source kMeasured = MeterBar::Source::kMeasurement;

constexpr int kX = 15;
constexpr int kY = 40;
constexpr int kWidth = 15;
constexpr int kHeight = 300;
constexpr int kColumn = kX + 7;
constexpr double kSilence = -300.0;

const COLORREF kRed = quelmar_test::ZoneOverBack(255, 0, 0);
const COLORREF kYellow = quelmar_test::ZoneOverBack(255, 255, 0);
const COLORREF kGreen = quelmar_test::ZoneOverBack(0, 255, 0);
const COLORREF kBack = kPanelBack;

bool White(COLORREF c) { return GetRValue(c) > 230 && GetGValue(c) > 230 && GetBValue(c) > 230; }

class MeterBarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(panel.hwnd(), nullptr);
    bar = MeterBar::Create(0, panel.hwnd(), panel.memDc(), panel.client, kX, kY, kWidth, kHeight);
    ASSERT_NE(bar, nullptr);
    panel.bars.push_back(bar);
  }
  void TearDown() override {
    panel.bars.clear();
    MeterBar::Destroy(bar);
  }
  COLORREF Pixel(int x, int y) const { return GetPixel(panel.memDc(), x, y); }
  // The brightest row of the bar's middle column, or -1 when every row is background.
  int BrightestRow() const {
    int best = -1;
    int bestSum = 3 * 40 + 10;
    for (int row = kY - 1; row <= kY + kHeight + 1; ++row) {
      const COLORREF c = Pixel(kColumn, row);
      const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
      if (sum > bestSum) {
        bestSum = sum;
        best = row;
      }
    }
    return best;
  }
  std::vector<COLORREF> Snapshot() const {
    std::vector<COLORREF> pixels;
    for (int row = 0; row < panel.client.bottom; ++row) {
      for (int col = 0; col < panel.client.right; ++col) pixels.push_back(Pixel(col, row));
    }
    return pixels;
  }

  MeterTestPanel panel;
  MeterBar* bar = nullptr;
};

TEST_F(MeterBarTest, RmsFillShowsTheZoneColoursOnTheirRows) {
  struct Case {
    double rms;
    int firstRow;
  };
  const Case cases[] = {{-12.0, 112}, {-6.0, 76}, {0.0, 40}, {6.0, 40}, {-30.0, 226}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rms);
    bar->Draw(kMeasured, c.rms, kSilence);
    EXPECT_TRUE(Near(Pixel(kColumn, c.firstRow - 1), kBack))
        << std::hex << Pixel(kColumn, c.firstRow - 1);
    for (int row = c.firstRow; row < kY + kHeight; ++row) {
      const COLORREF expected = row >= 112 ? kGreen : row >= 76 ? kYellow : kRed;
      ASSERT_TRUE(Near(Pixel(kColumn, row), expected))
          << "row " << row << " " << std::hex << Pixel(kColumn, row);
    }
    EXPECT_TRUE(Near(Pixel(kColumn, kY + kHeight), kBack));
  }
}

TEST_F(MeterBarTest, KTwentyZonesPutAReadingOfZeroExactlyIntoTheGreen) {
  bar->SetZones({20.0, 4.0, 0.0, -24.0}, {109, 27, 164}, nullptr);
  bar->Draw(kMeasured, 0.0, kSilence);
  EXPECT_TRUE(Near(Pixel(kColumn, 175), kBack));
  EXPECT_TRUE(Near(Pixel(kColumn, 176), kGreen));
  EXPECT_TRUE(Near(Pixel(kColumn, 339), kGreen));
}

TEST_F(MeterBarTest, PeakLineIsWhiteOnItsRowAndNoneBelowTheRange) {
  bar->Draw(kMeasured, kSilence, 0.0);
  EXPECT_TRUE(White(Pixel(kColumn, 40)));
  EXPECT_TRUE(Near(Pixel(kColumn, 43), kBack));
  bar->Draw(kMeasured, kSilence, -48.0);
  EXPECT_TRUE(White(Pixel(kColumn, 339)));
  EXPECT_TRUE(Near(Pixel(kColumn, 40), kBack));  // the erase took the last line away
  bar->Draw(kMeasured, kSilence, -48.1);
  EXPECT_EQ(BrightestRow(), -1);
}

TEST_F(MeterBarTest, APeakAtOrAboveTheTopDrawsItsLineOnTheTopRow) {
  // 1e-7 dB is what a full-scale square measures.
  for (double peak : {1e-7, 0.0001, 3.0}) {
    SCOPED_TRACE(peak);
    bar->Draw(kMeasured, kSilence, kSilence);
    ASSERT_EQ(BrightestRow(), -1);
    bar->Draw(kMeasured, kSilence, peak);
    EXPECT_TRUE(White(Pixel(kColumn, kY))) << std::hex << Pixel(kColumn, kY);
    EXPECT_TRUE(Near(Pixel(kColumn, kY + 3), kBack));
  }
}

TEST_F(MeterBarTest, MaximaHeldAboveTheTopStayOnTheTopRow) {
  struct Case {
    bool rms;  // else the peak's
    double level;
  };
  const Case cases[] = {{false, 0.0001}, {false, 3.0}, {true, 0.0001}, {true, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rms ? "RMS " : "peak ") << c.level);
    bar->SetRmsMaxStyle(c.rms ? quelmar::kMaxHold : quelmar::kMaxOff);
    bar->SetPeakMaxStyle(c.rms ? quelmar::kMaxOff : quelmar::kMaxHold);
    bar->Draw(kMeasured, c.rms ? c.level : kSilence, c.rms ? kSilence : c.level);
    EXPECT_DOUBLE_EQ(c.rms ? bar->rmsMax() : bar->peakMax(), c.level);
    // The level drops away: only the held marker is left on the top row, red for the
    // RMS maximum (the top zone's colour), white for the peak's.
    bar->Draw(kMeasured, kSilence, kSilence);
    const COLORREF marker = Pixel(kColumn, kY);
    if (c.rms) {
      EXPECT_TRUE(Near(marker, kRed)) << std::hex << marker;
    } else {
      EXPECT_TRUE(White(marker)) << std::hex << marker;
    }
    EXPECT_TRUE(Near(Pixel(kColumn, kY + 2), kBack));
  }
}

TEST_F(MeterBarTest, MarkersTakeTheirZonesColourAndThePeakMarkerIsWhite) {
  bar->SetRmsMaxStyle(quelmar::kMaxHold);
  bar->SetPeakMaxStyle(quelmar::kMaxHold);
  struct Case {
    double max;
    bool green, yellow;
  };
  const Case cases[] = {{-20.0, true, false}, {-8.0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    bar->ResetMaxima();
    bar->Draw(kMeasured, c.max, kSilence);
    bar->Draw(kMeasured, -47.0, kSilence);  // the fill drops away below the marker
    int32_t row = 0;
    ASSERT_TRUE(quelmar::BarGeometry::LineRow(c.max, -48.0, 0.0, kY, kHeight, row));
    // GDI+ centres pixels on integer coordinates: a 1-pixel line on a row fills that row.
    const COLORREF marker = Pixel(kColumn, row);
    EXPECT_FALSE(Near(marker, kBack)) << std::hex << marker;
    EXPECT_EQ(GetGValue(marker) > GetBValue(marker) + 40, c.green || c.yellow);
    EXPECT_EQ(GetRValue(marker) > GetBValue(marker) + 40, c.yellow);
  }

  bar->Draw(kMeasured, kSilence, -10.0);
  bar->Draw(kMeasured, kSilence, kSilence);
  int32_t row = 0;
  ASSERT_TRUE(quelmar::BarGeometry::LineRow(-10.0, -48.0, 0.0, kY, kHeight, row));
  const COLORREF peakMarker = Pixel(kColumn, row);
  EXPECT_GT(GetRValue(peakMarker), 60);
  EXPECT_NEAR(GetRValue(peakMarker), GetBValue(peakMarker), 3);  // grey-white, no hue
}

TEST_F(MeterBarTest, DrawsNothingOutsideItsRectangleAndOneRowAboveAndBelow) {
  const std::vector<COLORREF> before = Snapshot();
  bar->SetRmsMaxStyle(quelmar::kMaxHold);
  bar->SetPeakMaxStyle(quelmar::kMaxHold);
  bar->Draw(kMeasured, 0.0, 0.0);
  bar->Draw(kMeasured, -48.0, -48.0);
  const std::vector<COLORREF> after = Snapshot();
  for (int row = 0; row < panel.client.bottom; ++row) {
    for (int col = 0; col < panel.client.right; ++col) {
      if (col >= kX && col <= kX + kWidth && row >= kY - 1 && row <= kY + kHeight) continue;
      const size_t i = static_cast<size_t>(row) * panel.client.right + col;
      ASSERT_EQ(after[i], before[i]) << "col " << col << " row " << row;
    }
  }
}

TEST_F(MeterBarTest, NotANumberFillsEveryZoneAndDrawsNoLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bar->SetPeakMaxStyle(quelmar::kMaxHold);
  bar->Draw(kMeasured, nan, nan);
  EXPECT_TRUE(Near(Pixel(kColumn, 40), kRed));
  EXPECT_TRUE(Near(Pixel(kColumn, 339), kGreen));
  for (int row = kY; row < kY + kHeight; ++row) ASSERT_FALSE(White(Pixel(kColumn, row))) << row;
}

TEST_F(MeterBarTest, AnEmptyRangeDrawsNothing) {
  bar->SetZones({-6.0, -6.0, -6.0, -6.0}, {0, 0, 300}, nullptr);
  bar->SetPeakMaxStyle(quelmar::kMaxHold);
  const std::vector<COLORREF> before = Snapshot();
  for (double level : {-6.0, -20.0, 0.0}) bar->Draw(kMeasured, level, level);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MeterBarTest, FallTimerTicksMoveTheMarkerAndReportEachDrawing) {
  bar->SetPeakMaxStyle(quelmar::kMaxFall);
  bar->Draw(kMeasured, kSilence, -6.0);
  bar->Draw(kMeasured, kSilence, kSilence);  // keep the last peak below the falling marker
  ASSERT_TRUE(bar->peakFallActive());

  struct Seen {
    double max;
    int row;
  };
  std::vector<Seen> seen;
  panel.ticks.clear();
  ASSERT_TRUE(quelmar_test::PumpUntil(
      [&] {
        while (seen.size() < panel.ticks.size()) seen.push_back({bar->peakMax(), BrightestRow()});
        return !bar->peakFallActive();
      },
      10000));
  ASSERT_EQ(seen.size(), 40u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(panel.ticks[i], bar->peakTimerId());
    if (i < 10) {
      EXPECT_DOUBLE_EQ(seen[i].max, -6.0);
    }
    if (i < 39) {
      int32_t row = 0;
      ASSERT_TRUE(quelmar::BarGeometry::LineRow(seen[i].max, -48.0, 0.0, kY, kHeight, row));
      EXPECT_LE(std::abs(seen[i].row - row), 1) << seen[i].row << " vs " << row;
    }
  }
  EXPECT_DOUBLE_EQ(seen[38].max, -48.0);
  EXPECT_EQ(seen[39].row, -1);  // dropped below the floor: gone
  quelmar_test::PumpUntil([&] { return panel.redrawn >= 40; }, 2000);
  EXPECT_EQ(panel.redrawn, 40);
}

TEST_F(MeterBarTest, WhileLiveATickMovesTheMaximumButDrawsAndPostsNothing) {
  bar->SetPeakMaxStyle(quelmar::kMaxFall);
  bar->SetLive(true);
  bar->Draw(kMeasured, kSilence, -6.0);
  bar->Draw(kMeasured, kSilence, kSilence);
  const std::vector<COLORREF> before = Snapshot();
  panel.ticks.clear();
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return panel.ticks.size() >= 12; }, 5000));
  EXPECT_LT(bar->peakMax(), -6.0);
  EXPECT_EQ(Snapshot(), before);
  quelmar_test::PumpFor(50);
  EXPECT_EQ(panel.redrawn, 0);
}

}  // namespace
