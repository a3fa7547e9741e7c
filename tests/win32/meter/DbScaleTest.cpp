#include "ui/meter/DbScale.h"

#include <gtest/gtest.h>

#include "meter/MeterTestPanel.h"
#include "support/WindowTestSupport.h"
#include "ui/meter/ScaleTicks.h"

namespace {

using quelmar::DbScale;
using quelmar::ScaleTicks;
using quelmar_test::MeterTestPanel;

constexpr int kLeftTickX = 32;
constexpr int kRightTickX = 85;
constexpr int kLabelX = 60;
constexpr int kTop = 40;
constexpr int kBottom = 340;

bool Lit(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 40 + 30; }

class DbScaleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(panel.hwnd(), nullptr);
    scale = DbScale::Create(kRightTickX, panel.hwnd(), panel.memDc(), panel.client, kLeftTickX,
                            kLabelX, kTop, kBottom, 0.0, -48.0);
    ASSERT_NE(scale, nullptr);
  }
  void TearDown() override { DbScale::Destroy(scale); }
  COLORREF Pixel(int x, int y) const { return GetPixel(panel.memDc(), x, y); }
  // GDI+ centres pixels on integer coordinates: a 1-pixel line on a row fills that row.
  bool TickAt(int x, int row) const { return Lit(Pixel(x + 1, row)); }
  bool LabelInkAround(int row) const {
    for (int y = row - 6; y <= row + 6; ++y) {
      for (int x = kLabelX - 8; x <= kLabelX + 8; ++x) {
        if (Lit(Pixel(x, y))) return true;
      }
    }
    return false;
  }

  MeterTestPanel panel;
  DbScale* scale = nullptr;
};

TEST_F(DbScaleTest, DrawsATickBesideEachBarOnEveryTickRow) {
  struct Range {
    double minDb, maxDb;
  };
  for (const Range r : {Range{-48.0, 0.0}, Range{-24.0, 20.0}, Range{-24.0, 14.0}}) {
    SCOPED_TRACE(r.maxDb);
    scale->SetRange(r.minDb, r.maxDb);
    scale->Draw();
    ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
    const int count = ScaleTicks::Compute(r.minDb, r.maxDb, kTop, kBottom - kTop, ticks);
    ASSERT_GT(count, 0);
    std::vector<bool> tickRow(kBottom + 2, false);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(TickAt(kLeftTickX, ticks[i].row)) << ticks[i].value;
      EXPECT_TRUE(TickAt(kRightTickX, ticks[i].row)) << ticks[i].value;
      tickRow[ticks[i].row] = true;
      if (ticks[i].labelled) {
        EXPECT_TRUE(LabelInkAround(ticks[i].row)) << ticks[i].value;
      }
    }
    // Between the ticks the columns are clean: the erase took the last range's away.
    for (int row = kTop - 1; row <= kBottom; ++row) {
      if (!tickRow[row]) {
        EXPECT_FALSE(Lit(Pixel(kLeftTickX + 1, row))) << row;
      }
    }
  }
}

TEST_F(DbScaleTest, CrowdedLabelsAreLeftOutFromTheTopDown) {
  scale->SetRange(-196.0, 48.0);
  scale->Draw();
  ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
  const int count = ScaleTicks::Compute(-196.0, 48.0, kTop, kBottom - kTop, ticks);
  ASSERT_EQ(count, 123);
  EXPECT_TRUE(LabelInkAround(ticks[0].row));  // the top label always wins
  // About 4.9 rows per label against labels over 10 rows high: most must go. Ticks stay.
  int drawnAt = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(TickAt(kLeftTickX, ticks[i].row));
    if (ticks[i].labelled && Lit(Pixel(kLabelX, ticks[i].row))) ++drawnAt;
  }
  EXPECT_LT(drawnAt, 40);
}

TEST_F(DbScaleTest, DrawsNothingOutsideItsArea) {
  std::vector<COLORREF> before;
  for (int y = 0; y < panel.client.bottom; ++y)
    for (int x = 0; x < panel.client.right; ++x) before.push_back(Pixel(x, y));
  scale->Draw();
  scale->SetRange(-6.0, -6.0);  // an empty range, too, stays inside
  scale->Draw();
  size_t i = 0;
  for (int y = 0; y < panel.client.bottom; ++y) {
    for (int x = 0; x < panel.client.right; ++x, ++i) {
      const bool inside =
          x >= kLeftTickX && x <= kRightTickX + 3 && y >= kTop - 10 && y < kBottom + 10;
      if (!inside) {
        ASSERT_EQ(Pixel(x, y), before[i]) << x << "," << y;
      }
    }
  }
}

}  // namespace
