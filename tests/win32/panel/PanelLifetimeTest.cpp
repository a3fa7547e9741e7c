// The panel's lifetime with its effect object: late timer ticks and messages after a
// stop, a style change or the teardown are harmless; panels of two effects are
// independent; a panel gives back every GDI and GDI+ object it makes.
#include <gtest/gtest.h>

#include "panel/PanelFixture.h"
#include "support/GdiObjectCounter.h"
#include "support/WindowTestSupport.h"

namespace {

using quelmar_test::PanelTest;
using quelmar_test::TextOf;

// The lookup goes through the test executable's module handle, the instance the class is expected
// to be registered under.
bool ClassRegistered(const char* name) {
  WNDCLASSA found = {};
  return GetClassInfoA(GetModuleHandleA(nullptr), name, &found) != 0;
}

TEST_F(PanelTest, AFallTickQueuedBeforeAStyleChangeIsDropped) {
  panel->ApplyRmsMaxStyle(quelmar::kMaxFall, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, false);
  // Only channel 0 gets levels, so the checks stay with bar 0. RefreshMeters has to follow, since
  // it carries the published levels to the bar and starts the fall.
  effect->levels().Publish(0, -10.0, -20.0);
  panel->RefreshMeters();
  ASSERT_TRUE(panel->bar(0)->rmsFallActive());
  // Ticks already in the queue when the style change kills the timers.
  PostMessageA(panel->hwnd(), WM_TIMER, panel->bar(0)->rmsTimerId(), 0);
  PostMessageA(panel->hwnd(), WM_TIMER, panel->bar(0)->peakTimerId(), 0);
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  // Nothing is dispatched until the queue is pumped, so the two posted ticks arrive here, after
  // the style is already hold.
  quelmar_test::PumpFor(300);
  const quelmar::MeterBar& bar = *panel->bar(0);
  EXPECT_FALSE(bar.rmsFallActive());
  EXPECT_FALSE(bar.peakFallActive());
  // The style change put the maxima back to the floor, and a late tick must not move them or use
  // up any of the hold countdown.
  EXPECT_EQ(bar.rmsMax(), bar.floorLevel);
  EXPECT_EQ(bar.peakMax(), bar.floorLevel);
  EXPECT_EQ(bar.rmsHold.countdown, quelmar::MaxHold::kCycleTicks);
}

TEST_F(PanelTest, TheFallTimersDriveTheMaximaDownAfterProcessingStops) {
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, false);
  effect->Start();
  // 60 blocks of 1024 samples are about 1.4 s of audio.
  quelmar_test::ProcessSine(*effect, -20.0, 60);
  panel->RefreshMeters();
  const double raised = panel->bar(0)->peakMax();
  // The peak of a sine lies about 3 dB above its RMS, so -20 dBFS RMS gives a peak near -17.
  ASSERT_GT(raised, -20.0);
  effect->Stop();
  // Held 1 s, then falling: well within 3 s it is below where it was.
  EXPECT_TRUE(
      quelmar_test::PumpUntil([&] { return panel->bar(0)->peakMax() < raised - 1.0; }, 3000));
}

TEST(PanelTeardownTest, DestroyingAnEffectWithRunningTimersAndPendingMessagesIsHarmless) {
  // Both counts are taken before the effect exists, so the comparison at the end covers just what
  // this test creates.
  const int windowsBefore = quelmar::BaseWnd::windowCount();
  const int linesBefore = quelmar::TextLineWndGDIP::lineCount();
  quelmar_test::EffectPtr effect = quelmar_test::MakeEffect();
  ASSERT_NE(effect, nullptr);
  quelmar::DialogVORK* panel = quelmar_test::PanelOf(*effect);
  ASSERT_NE(panel, nullptr);
  // The handle is kept because the panel object dies with the effect, while IsWindow can still be
  // asked about the bare handle.
  const HWND window = panel->hwnd();
  panel->ApplyRmsMaxStyle(quelmar::kMaxFall, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, false);
  effect->Start();
  quelmar_test::ProcessSine(*effect, -20.0, 20);
  panel->RefreshMeters();
  ASSERT_TRUE(panel->bar(1)->rmsFallActive());
  ASSERT_TRUE(panel->bar(1)->peakFallActive());
  // Posting the ticks by hand makes sure messages are waiting at teardown, whether or not a real
  // timer has fired yet.
  for (WPARAM id : {1, 10, 11, 50, 51}) PostMessageA(window, WM_TIMER, id, 0);
  PostMessageA(window, quelmar::MSG_BAR_REDRAWN, 0, 0);
  PostMessageA(panel->clipReadout[0].control->hwnd(), WM_PAINT, 0, 0);
  panel = nullptr;

  effect.reset();  // no Stop: the destructor kills the refresh timer itself
  EXPECT_FALSE(IsWindow(window));
  // A timer that outlived the window would get time to fire here, before the counts are compared.
  quelmar_test::PumpFor(500);
  EXPECT_EQ(quelmar::BaseWnd::windowCount(), windowsBefore);
  EXPECT_EQ(quelmar::TextLineWndGDIP::lineCount(), linesBefore);
}

TEST(PanelTeardownTest, TwoEffectsHaveIndependentPanels) {
  quelmar_test::EffectPtr first = quelmar_test::MakeEffect();
  quelmar_test::EffectPtr second = quelmar_test::MakeEffect();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  quelmar::DialogVORK* kept = quelmar_test::PanelOf(*second);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(quelmar_test::PanelOf(*first), kept);
  // Each panel holds a GDI+ token of its own, so destroying the first must not end GDI+ for the
  // second.
  EXPECT_NE(quelmar_test::PanelOf(*first)->gdiplusToken, 0u);
  EXPECT_NE(kept->gdiplusToken, 0u);
  first->Start();
  second->Start();
  quelmar_test::PanelOf(*first)->ApplyMeterType(quelmar::kMeterK20, false);

  first.reset();
  // The second panel's windows still use both classes, so the first teardown must leave them
  // registered.
  EXPECT_TRUE(ClassRegistered(quelmar::BaseWnd::kClassName));
  EXPECT_TRUE(ClassRegistered(quelmar::TextLineWndGDIP::kClassName));
  EXPECT_EQ(kept->displaySettings().meterType, quelmar::kMeterCustom);

  // The kept panel goes on refreshing on its own timer and drawing with GDI+.
  quelmar_test::ProcessSine(*second, -6.0, 100);
  // The peak at -6 dBFS RMS is about 23226, below the full scale of 32768, so the sine is not
  // clipped. Waiting for the text also means a refresh has happened before the pixel is read.
  EXPECT_TRUE(quelmar_test::PumpUntil([&] { return TextOf(kept->rmsReadout[0]) == "-6.0"; }));
  const COLORREF green = quelmar_test::ZoneOverBack(0, 255, 0);
  EXPECT_TRUE(quelmar_test::Near(quelmar_test::PanelPixel(*kept, 22, 330), green));
  second->Stop();
  // No messages are pumped after Stop, so the readout has to be cleared within the call itself.
  EXPECT_EQ(TextOf(kept->rmsReadout[0]), "---");
}

TEST(PanelLeakTest, BuildingUsingAndTearingDownPanelsGivesBackEverything) {
  // The counter comes before the first effect so that it sees every creation. Without the two
  // hooks asserted next, counts of zero would prove nothing.
  quelmar_test::GdiObjectCounter counter;
  ASSERT_TRUE(counter.hooked("CreateFontA"));
  ASSERT_TRUE(counter.hooked("GdipCreateFromHDC"));
  for (int round = 0; round < 10; ++round) {
    quelmar_test::EffectPtr effect = quelmar_test::MakeEffect();
    ASSERT_NE(effect, nullptr);
    quelmar::DialogVORK* panel = quelmar_test::PanelOf(*effect);
    ASSERT_NE(panel, nullptr);
    // The rounds use types 0, 1, 2, 3 in turn, so ten rounds cover each type at least twice.
    panel->ApplyMeterType(round % 4, true);
    panel->ApplyRmsMaxStyle(quelmar::kMaxFall, true);
    effect->Start();
    quelmar_test::ProcessSine(*effect, -12.0, 10);
    panel->RefreshMeters();
    effect->Stop();
    // A count above zero while the panel lives shows that the counter is tracking, which gives the
    // zero after reset its meaning.
    ASSERT_GT(counter.liveGdi(), 0);
    effect.reset();
    ASSERT_EQ(counter.liveGdi(), 0) << "round " << round;
    ASSERT_EQ(counter.liveGdiplus(), 0) << "round " << round;
  }
  // Ten rounds and ten calls mean one font per panel; a font made again on each style change would
  // raise the count.
  EXPECT_EQ(counter.calls("CreateFontA"), 10);
}

}  // namespace
