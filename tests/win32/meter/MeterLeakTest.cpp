// Bars and the scale make their GDI+ objects per drawing and own one background copy
// each: making, drawing and destroying many leaves nothing behind.
#include <gtest/gtest.h>

#include "meter/MeterTestPanel.h"
#include "support/GdiObjectCounter.h"
#include "ui/meter/DbScale.h"
#include "ui/meter/MeterBar.h"

namespace {

using quelmar::DbScale;
using quelmar::MeterBar;

constexpr MeterBar::Source kMeasured = MeterBar::Source::kMeasurement;

TEST(MeterLeakTest, BarsAndScalesGiveBackEverythingTheyMake) {
  quelmar_test::MeterTestPanel panel;
  ASSERT_NE(panel.hwnd(), nullptr);
  quelmar_test::GdiObjectCounter counter;
  ASSERT_TRUE(counter.hooked("CreateCompatibleDC"));
  ASSERT_TRUE(counter.hooked("GdipCreateFromHDC"));
  for (int round = 0; round < 100; ++round) {
    MeterBar* bar =
        MeterBar::Create(round % 2, panel.hwnd(), panel.memDc(), panel.client, 15, 40, 15, 300);
    DbScale* scale =
        DbScale::Create(85, panel.hwnd(), panel.memDc(), panel.client, 32, 60, 40, 340, 0.0, -48.0);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(scale, nullptr);
    bar->SetRmsMaxStyle(quelmar::kMaxFall);  // with running fall timers at the end
    bar->SetPeakMaxStyle(quelmar::kMaxHold);
    bar->Draw(kMeasured, -12.0, -3.0);
    bar->Draw(kMeasured, -300.0, -300.0);
    // A fall tick draws too, while not live: past the hold, so that the marker moves
    // and there is something new to draw.
    bar->rmsHold.countdown = quelmar::MaxHold::kCycleTicks - quelmar::MaxHold::kHoldTicks;
    bar->OnRmsFallTimer();
    scale->Draw();
    scale->SetRange(-24.0, 20.0);
    scale->Draw();
    ASSERT_GT(counter.liveGdi(), 0);  // the two background copies
    MeterBar::Destroy(bar);
    DbScale::Destroy(scale);
    ASSERT_EQ(counter.liveGdi(), 0) << "round " << round;
    ASSERT_EQ(counter.liveGdiplus(), 0) << "round " << round;
  }
  EXPECT_GE(counter.calls("GdipCreateFromHDC"), 500);
}

}  // namespace
