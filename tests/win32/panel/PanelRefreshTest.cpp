// The display refresh: bars and readouts from the effect's levels, the refresh timer
// while processing runs, the clip counters' reset, and what Start does to the held
// maxima.
#include <gtest/gtest.h>

#include <ostream>

#include "panel/PanelFixture.h"
#include "support/WindowTestSupport.h"
#include "tests/support/ParamName.h"

namespace {

using quelmar_test::PanelTest;
using quelmar_test::TextOf;

constexpr int kColumn = 15 + 7;  // middle column of bar 0

const COLORREF kGreen = quelmar_test::ZoneOverBack(0, 255, 0);

TEST_F(PanelTest, AMinusTwentyDbfsSineUnderK20FillsExactlyTheGreenZoneAndReadsZero) {
  panel->ApplyMeterType(quelmar::kMeterK20, false);
  effect->Start();
  quelmar_test::ProcessSine(*effect, -20.0, 200);
  panel->RefreshMeters();
  for (int row = 170; row <= 345; ++row) {
    const bool green = quelmar_test::Near(quelmar_test::PanelPixel(*panel, kColumn, row), kGreen);
    EXPECT_EQ(green, row >= 176 && row <= 339) << "row " << row;
  }
  EXPECT_EQ(TextOf(panel->rmsReadout[0]), "0.0");
  EXPECT_EQ(TextOf(panel->rmsReadout[1]), "0.0");
  // A sine's peak is 3 dB above its RMS level.
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "3.0");
  EXPECT_EQ(TextOf(panel->clipReadout[0]), "0");
  effect->Stop();
}

struct ReadoutCase {
  int32_t meterType;
  double measured;
  const char* shown;
};

void PrintTo(const ReadoutCase& c, std::ostream* out) {
  *out << quelmar_test::MeterTypeName(c.meterType) << ", " << c.measured << " dB";
}

class ReadoutTest : public PanelTest, public testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTest, AReadoutShowsTheLevelPlusTheOffsetOrDashesBelowTheFloor) {
  const ReadoutCase& c = GetParam();
  panel->ApplyMeterType(c.meterType, false);
  // Levels as the processing thread publishes them: peak c.measured, RMS 10 dB lower.
  effect->levels().Publish(0, c.measured, c.measured - 10.0);
  effect->levels().Publish(1, -300.0, -300.0);
  panel->RefreshMeters();
  EXPECT_EQ(TextOf(panel->peakReadout[0]), c.shown);
  EXPECT_EQ(TextOf(panel->peakReadout[1]), "---");
  EXPECT_EQ(TextOf(panel->rmsReadout[1]), "---");
}

INSTANTIATE_TEST_SUITE_P(Levels, ReadoutTest,
                         testing::Values(ReadoutCase{quelmar::kMeterCustom, -20.0, "-20.0"},
                                         ReadoutCase{quelmar::kMeterCustom, -300.0, "---"},
                                         ReadoutCase{quelmar::kMeterCustom, -90.3, "-90.3"},
                                         ReadoutCase{quelmar::kMeterCustom, -90.31, "---"},
                                         ReadoutCase{quelmar::kMeterK20, -20.0, "0.0"},
                                         ReadoutCase{quelmar::kMeterK20, -20.01, "0.0"},
                                         ReadoutCase{quelmar::kMeterK20, -110.5, "---"},
                                         ReadoutCase{quelmar::kMeterK20, -110.0, "-90.0"},
                                         ReadoutCase{quelmar::kMeterK14, -14.0, "0.0"},
                                         ReadoutCase{quelmar::kMeterK12, 0.0, "12.0"}),
                         quelmar_test::ParamName());

TEST_F(PanelTest, HeldMaximaAreShownAsStoredWithoutASecondOffset) {
  panel->ApplyMeterType(quelmar::kMeterK20, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, false);
  effect->levels().Publish(0, -10.0, -16.0);
  panel->RefreshMeters();
  effect->levels().Publish(0, -30.0, -36.0);
  panel->showMaxPeak = 1;
  panel->RefreshMeters();
  EXPECT_EQ(panel->bar(0)->peakMax(), 10.0);
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "10.0");
  EXPECT_EQ(TextOf(panel->rmsReadout[0]), "-16.0");  // the current level
  panel->showMaxPeak = 0;
  panel->showMaxRms = 1;
  panel->RefreshMeters();
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "-10.0");
  EXPECT_EQ(TextOf(panel->rmsReadout[0]), "4.0");
}

TEST_F(PanelTest, ClipCountsAreShownAsIntegersAndClearedAtOnceWhileStopped) {
  effect->levels().clip[0].count = 7;
  effect->levels().clip[1].count = 12;
  panel->RefreshMeters();
  EXPECT_EQ(TextOf(panel->clipReadout[0]), "7");
  EXPECT_EQ(TextOf(panel->clipReadout[1]), "12");
  panel->ResetClipCounts();
  EXPECT_EQ(effect->levels().GetClipCount(0), 0);
  EXPECT_EQ(effect->levels().GetClipCount(1), 0);
  EXPECT_EQ(TextOf(panel->clipReadout[0]), "0");
  EXPECT_EQ(TextOf(panel->clipReadout[1]), "0");
}

TEST_F(PanelTest, WhileRunningAClipResetWaitsForTheNextTick) {
  effect->Start();
  effect->levels().clip[0].count = 5;
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->clipReadout[0]) == "5"; }));
  panel->ResetClipCounts();
  EXPECT_EQ(effect->levels().GetClipCount(0), 0);
  EXPECT_EQ(TextOf(panel->clipReadout[0]), "5");
  EXPECT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->clipReadout[0]) == "0"; }));
  effect->Stop();
}

TEST_F(PanelTest, TheRefreshTimerReArmsWhileRunningAndStopsWithProcessing) {
  effect->Start();
  effect->levels().Publish(0, -20.0, -30.0);
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->peakReadout[0]) == "-20.0"; }));
  // A second change needs a second tick: the timer was set again after the first.
  effect->levels().Publish(0, -21.0, -31.0);
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->peakReadout[0]) == "-21.0"; }));
  effect->levels().Publish(0, -22.0, -32.0);
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->peakReadout[0]) == "-22.0"; }));

  effect->Stop();
  // Stop's own refresh shows silence.
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "---");
  EXPECT_EQ(TextOf(panel->rmsReadout[0]), "---");
  effect->levels().Publish(0, -20.0, -30.0);
  // A tick queued before the stop, and any later one, changes nothing.
  PostMessageA(panel->hwnd(), WM_TIMER, quelmar::kRefreshTimerId, 0);
  quelmar_test::PumpFor(700);
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "---");
}

TEST_F(PanelTest, ACollapsedPanelKeepsItsReadoutsUntilItHasHeightAgain) {
  effect->Start();
  effect->levels().Publish(0, -20.0, -30.0);
  ASSERT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->peakReadout[0]) == "-20.0"; }));
  panel->collapsed = 1;
  effect->levels().Publish(0, -25.0, -35.0);
  quelmar_test::PumpFor(700);
  EXPECT_EQ(TextOf(panel->peakReadout[0]), "-20.0");
  panel->collapsed = 0;
  EXPECT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(panel->peakReadout[0]) == "-25.0"; }));
  effect->Stop();
}

}  // namespace

namespace {

// The scale is drawn only when asked: showing the panel (or a size change) cleans the
// back buffer and draws it, with its top tick on row 40 and its bottom tick on row 340.
TEST_F(PanelTest, ShowingThePanelDrawsTheScaleOnACleanBuffer) {
  auto tickLit = [&](int row) {
    const COLORREF c = quelmar_test::PanelPixel(*panel, 33, row);
    return GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 40 + 30;
  };
  ASSERT_FALSE(tickLit(40));
  ShowWindow(panel->hwnd(), SW_SHOW);
  EXPECT_TRUE(tickLit(40));
  EXPECT_TRUE(tickLit(340));
  EXPECT_FALSE(tickLit(46));  // between the 0 and -2 dB ticks
  ShowWindow(panel->hwnd(), SW_HIDE);
}

struct StartCase {
  int32_t peakStyle;
  int32_t rmsStyle;
  int32_t range;  // the host's sample range answer: 1 16-bit, 2 32-bit
};

void PrintTo(const StartCase& c, std::ostream* out) {
  const char* names[] = {"Off", "Hold", "Fall"};
  *out << "peak " << names[c.peakStyle] << ", RMS " << names[c.rmsStyle] << ", "
       << (c.range == 2 ? "32" : "16") << "-bit";
}

class StartResetTest : public PanelTest, public testing::WithParamInterface<StartCase> {};

// Start restarts every held maximum at the floor of the new range, except one that is
// falling, which goes on falling from where it is, its last level with it.
TEST_P(StartResetTest, StartKeepsAFallingMaximumAndRestartsTheOthersAtTheNewFloor) {
  const StartCase& c = GetParam();
  quelmar_test::HostSampleRange() = c.range;
  const double floor = c.range == 2 ? -186.63859731166835 : -90.30899869919436;
  panel->ApplyPeakMaxStyle(c.peakStyle, true);
  panel->ApplyRmsMaxStyle(c.rmsStyle, true);
  // Each bar's levels and maxima from a drawing of its own, so that nothing here is
  // the floor already; Fall starts its cycle.
  const double peak[2] = {-8.0, -9.0};
  const double rms[2] = {-20.0, -21.0};
  for (int b = 0; b < 2; ++b) {
    panel->bar(b)->Draw(quelmar::MeterBar::Source::kMeasurement, rms[b], peak[b]);
  }

  effect->Start();
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    const quelmar::MeterBar& bar = *panel->bar(b);
    EXPECT_DOUBLE_EQ(bar.floorLevel, floor);
    const bool peakKept = c.peakStyle == quelmar::kMaxFall;
    const bool rmsKept = c.rmsStyle == quelmar::kMaxFall;
    EXPECT_EQ(bar.peakFallActive(), peakKept);
    EXPECT_EQ(bar.rmsFallActive(), rmsKept);
    EXPECT_DOUBLE_EQ(bar.peakMax(), peakKept ? peak[b] : floor);
    EXPECT_DOUBLE_EQ(bar.lastPeak, peakKept ? peak[b] : floor);
    EXPECT_DOUBLE_EQ(bar.rmsMax(), rmsKept ? rms[b] : floor);
    EXPECT_DOUBLE_EQ(bar.lastRms, rmsKept ? rms[b] : floor);
  }
  effect->Stop();
}

constexpr int32_t kOff = quelmar::kMaxOff;
constexpr int32_t kHold = quelmar::kMaxHold;
constexpr int32_t kFall = quelmar::kMaxFall;

INSTANTIATE_TEST_SUITE_P(Styles, StartResetTest,
                         testing::Values(StartCase{kOff, kOff, 2}, StartCase{kHold, kHold, 2},
                                         StartCase{kFall, kFall, 2}, StartCase{kFall, kHold, 2},
                                         StartCase{kHold, kFall, 2}, StartCase{kFall, kOff, 2},
                                         StartCase{kOff, kFall, 2}, StartCase{kFall, kHold, 1},
                                         StartCase{kHold, kFall, 1}),
                         quelmar_test::ParamName());

}  // namespace
