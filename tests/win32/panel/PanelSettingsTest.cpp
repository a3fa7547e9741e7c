// The display settings: meter type, view, maximum styles and zone levels, each carried
// into the bars, the scale, the edits, the captions and the combos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "panel/PanelFixture.h"
#include "support/WindowTestSupport.h"
#include "tests/support/ParamName.h"

namespace {

using quelmar::DialogVORK;
using quelmar::MeterBar;
using quelmar_test::EditOf;
using quelmar_test::PanelTest;
using quelmar_test::TextOf;

// Four boundary levels from top to bottom and the rows between each pair of them: heights[i] lies
// between levels[i] and levels[i + 1], so there is one height fewer than levels. The heights of
// one set add up to 300 rows.
struct Zones {
  double levels[4];
  int32_t heights[3];
};

// Levels are compared exactly, without a tolerance, so the expected values must be ones that the
// panel stores unrounded.
void ExpectZones(const MeterBar& bar, const Zones& z) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar.zones[i].level, z.levels[i]) << "level " << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar.zones[i].height, z.heights[i]) << "height " << i;
}

void ExpectBothBars(const DialogVORK& panel, const Zones& z) {
  for (const MeterBar* bar : {panel.bar(0), panel.bar(1)}) {
    SCOPED_TRACE(bar == panel.bar(0) ? "bar 0" : "bar 1");
    ExpectZones(*bar, z);
  }
}

// The brightest channel value of a text line's text: dimmed captions are darker.
int Brightest(const quelmar::TextSlot& slot) {
  // Reads the line's back buffer rather than the screen, so it works while the panel is hidden.
  // The scan has to stay inside the slot: GetPixel answers CLR_INVALID for a point outside the
  // bitmap, which would count as 255 in each channel.
  int best = 0;
  for (int y = 0; y < slot.height; ++y) {
    for (int x = 0; x < slot.width; ++x) {
      const COLORREF c = GetPixel(slot.control->memDc(), x, y);
      best = std::max({best, static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)),
                       static_cast<int>(GetBValue(c))});
    }
  }
  return best;
}

// With nothing selected the result is CB_ERR, which is -1, so a selection that was cleared differs
// from item 0.
int Selection(HWND combo) { return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)); }

// The order is that of ApplyZoneLevel's index (max, alarm, warning, min), and the zone level test
// picks the edit to read by that index. These point to member functions, so each use needs the
// call, as in (panel->*edit)().
const EditOf kLevelEdits[4] = {&DialogVORK::maxLevelEdit, &DialogVORK::alarmLevelEdit,
                               &DialogVORK::warningLevelEdit, &DialogVORK::minLevelEdit};
// Pointers to data members, used without a call. There is one more caption than there are edits,
// as levelLabel is dimmed with the other four.
const quelmar::TextSlot DialogVORK::*const kLevelCaptions[5] = {
    &DialogVORK::maxLevelLabel, &DialogVORK::alarmLevelLabel, &DialogVORK::warningLevelLabel,
    &DialogVORK::minLevelLabel, &DialogVORK::levelLabel};

// The offset is what the panel adds to a measured level for display, and it is also the top of the
// type's scale: under K-20 a level of 0 dB reads 20.
struct KCase {
  int32_t type;
  Zones zones;
  double offset;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// KCase; otherwise a case is printed as raw bytes.
void PrintTo(const KCase& c, std::ostream* out) { *out << quelmar_test::MeterTypeName(c.type); }

class MeterTypeTest : public PanelTest, public testing::WithParamInterface<KCase> {};

TEST_P(MeterTypeTest, AKTypeSetsZonesRangeAndOffsetAndDimsTheLevelControls) {
  const KCase& c = GetParam();
  // Taken while the panel is still on Custom, so this is the undimmed brightness that the captions
  // are measured against, both when dimmed and when restored.
  const int bright = Brightest(panel->maxLevelLabel);
  panel->ApplyMeterType(c.type, false);
  EXPECT_EQ(panel->displaySettings().meterType, c.type);
  EXPECT_EQ(panel->displayOffset, c.offset);
  ExpectBothBars(*panel, c.zones);
  for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
    EXPECT_EQ(bar->zones[0].colour, quelmar::kZoneRed);
    EXPECT_EQ(bar->zones[1].colour, quelmar::kZoneYellow);
    EXPECT_EQ(bar->zones[2].colour, quelmar::kZoneGreen);
  }
  EXPECT_EQ(panel->scale->minDb, -24.0);
  EXPECT_EQ(panel->scale->maxDb, c.offset);
  for (auto edit : kLevelEdits) EXPECT_FALSE(IsWindowEnabled((panel->*edit)().control->hwnd));
  for (auto caption : kLevelCaptions) EXPECT_LT(Brightest(panel->*caption), bright - 30);
  // The stored Custom levels are kept for the way back.
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMaxLevel], 0.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMinLevel], -48.0);
  EXPECT_EQ(Selection(panel->typeCombo.control), 0);  // selectItem clear

  // The way back must undo all of the above. At 300 rows for 48 dB, 6.25 rows a dB, the two 6 dB
  // zones come to 37.5 and round to 38 each, and the bottom zone takes the remaining 224.
  panel->ApplyMeterType(quelmar::kMeterCustom, true);
  EXPECT_EQ(panel->displayOffset, 0.0);
  ExpectBothBars(*panel, Zones{{0.0, -6.0, -12.0, -48.0}, {38, 38, 224}});
  EXPECT_EQ(panel->scale->minDb, -48.0);
  EXPECT_EQ(panel->scale->maxDb, 0.0);
  for (auto edit : kLevelEdits) EXPECT_TRUE(IsWindowEnabled((panel->*edit)().control->hwnd));
  for (auto caption : kLevelCaptions) EXPECT_EQ(Brightest(panel->*caption), bright);
}

// Heights follow from 300 rows over the whole range. For K-20 that is 44 dB: the top 16 dB give
// 109.09, so 109, the next 4 dB give 27.27, so 27, and the last zone gets the remainder, 164,
// which keeps the sum at 300.
INSTANTIATE_TEST_SUITE_P(
    KTypes, MeterTypeTest,
    testing::Values(KCase{quelmar::kMeterK20, {{20.0, 4.0, 0.0, -24.0}, {109, 27, 164}}, 20.0},
                    KCase{quelmar::kMeterK14, {{14.0, 4.0, 0.0, -24.0}, {79, 32, 189}}, 14.0},
                    KCase{quelmar::kMeterK12, {{12.0, 4.0, 0.0, -24.0}, {67, 33, 200}}, 12.0}),
    quelmar_test::ParamName());

TEST_F(PanelTest, SelectingTheKTypeRedrawsTheScaleAtOnce) {
  // The scale's labels sit centred on x 60 between the bars.
  const RECT labels = {40, 35, 80, 345};
  // The panel has not been shown yet, so its buffer holds no scale. Finding this area empty first
  // proves that the ink found later comes from ApplyMeterType itself, with no refresh or paint in
  // between.
  const quelmar_test::InkBox before =
      quelmar_test::InkIn(panel->memDc(), labels, quelmar_test::kPanelBack);
  panel->ApplyMeterType(quelmar::kMeterK20, false);
  const quelmar_test::InkBox after =
      quelmar_test::InkIn(panel->memDc(), labels, quelmar_test::kPanelBack);
  EXPECT_TRUE(before.empty());
  EXPECT_FALSE(after.empty());
}

TEST_F(PanelTest, ComboOperationsSelectTheirItemOnlyWhenAsked) {
  panel->ApplyMeterType(quelmar::kMeterK14, true);
  EXPECT_EQ(Selection(panel->typeCombo.control), 2);
  panel->ApplyView(quelmar::kViewRms, true);
  EXPECT_EQ(Selection(panel->viewCombo.control), 1);
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, true);
  EXPECT_EQ(Selection(panel->maxPeakCombo.control), 2);
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, true);
  EXPECT_EQ(Selection(panel->maxRmsCombo.control), 1);
  // The setting moves to the peak view while the combo stays on item 1. The two now disagree on
  // purpose, so the next call would be caught even if it only set the combo back to the current
  // view.
  panel->ApplyView(quelmar::kViewPeak, false);
  EXPECT_EQ(Selection(panel->viewCombo.control), 1);
  // A value no item carries changes nothing, the selection included.
  panel->ApplyView(9, true);
  EXPECT_EQ(panel->displaySettings().view, quelmar::kViewPeak);
  EXPECT_EQ(Selection(panel->viewCombo.control), 1);
}

TEST_F(PanelTest, AViewOrStyleOutsideItsItemsChangesNothing) {
  // Selecting the items here brings the combos into step with the settings, at 0, 1 and 2, so that
  // any later move of either one shows.
  panel->ApplyView(quelmar::kViewPeak, true);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, true);
  panel->ApplyRmsMaxStyle(quelmar::kMaxFall, true);
  // 3 is the first value past the items and -1 the last before them. -1 matters for the combos
  // too, since CB_SETCURSEL with -1 clears the selection.
  for (int32_t value : {3, -1, 7, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(value);
    panel->ApplyView(value, true);
    panel->ApplyPeakMaxStyle(value, true);
    panel->ApplyRmsMaxStyle(value, true);
    EXPECT_EQ(panel->displaySettings().view, quelmar::kViewPeak);
    EXPECT_EQ(panel->displaySettings().maxStylePeak, quelmar::kMaxHold);
    EXPECT_EQ(panel->displaySettings().maxStyleRms, quelmar::kMaxFall);
    EXPECT_EQ(Selection(panel->viewCombo.control), 0);
    EXPECT_EQ(Selection(panel->maxPeakCombo.control), 1);
    EXPECT_EQ(Selection(panel->maxRmsCombo.control), 2);
    for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      EXPECT_FALSE(bar->showRms);
      EXPECT_EQ(bar->peakHold.style, quelmar::kMaxHold);
      EXPECT_EQ(bar->rmsHold.style, quelmar::kMaxFall);
    }
  }
}

TEST_F(PanelTest, AMeterTypeOutsideTheFourKeepsTheCurrentType) {
  // Applied without selecting, so the combo stays on item 0. A refused type must not bring it into
  // line with K-20 either, although the calls below ask for a selection.
  panel->ApplyMeterType(quelmar::kMeterK20, false);
  for (int32_t type : {4, -1, 100}) {
    SCOPED_TRACE(type);
    panel->ApplyMeterType(type, true);
    EXPECT_EQ(panel->displaySettings().meterType, quelmar::kMeterK20);
    EXPECT_EQ(panel->displayOffset, 20.0);
    ExpectBothBars(*panel, Zones{{20.0, 4.0, 0.0, -24.0}, {109, 27, 164}});
    EXPECT_EQ(Selection(panel->typeCombo.control), 0);
  }
}

struct ViewCase {
  int32_t view;
  bool rms;
  bool peak;
};

TEST_F(PanelTest, TheViewChoosesWhatTheBarsShow) {
  // The cases run in turn on one panel, and each view differs from the one before, because an
  // equal value is ignored. RMS comes twice: first from the peak view, where both flags flip, then
  // from the combined view, where only the peak flag is cleared.
  const ViewCase cases[] = {{quelmar::kViewPeak, false, true},
                            {quelmar::kViewRms, true, false},
                            {quelmar::kViewPeakAndRms, true, true},
                            {quelmar::kViewRms, true, false}};
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.view);
    panel->ApplyView(c.view, false);
    EXPECT_EQ(panel->displaySettings().view, c.view);
    for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      EXPECT_EQ(bar->showRms, c.rms);
      EXPECT_EQ(bar->showPeak, c.peak);
    }
  }
}

TEST_F(PanelTest, AnEqualValueChangesNothing) {
  // Marks that only a real application of the setting would overwrite.
  panel->bar(0)->zones[0].height = 1;
  panel->bar(0)->showPeak = false;
  panel->bar(1)->rmsHold.max = 5.0;
  panel->bar(1)->peakHold.max = 6.0;
  // The same number as the stored 0.0 but in another spelling, so a rewrite of the edit would show
  // as "0.0".
  SetWindowTextA(panel->maxLevelEdit().control->hwnd, "0");
  panel->showMaxRms = 1;
  panel->rmsRowLabel.control->SetText(quelmar::Repaint::kNow, "Max.RMS");

  // These are the values the panel starts with. The marks above were written past the settings,
  // which therefore still hold these values and must treat each call as no change.
  panel->ApplyMeterType(quelmar::kMeterCustom, true);
  panel->ApplyView(quelmar::kViewPeakAndRms, true);
  panel->ApplyRmsMaxStyle(quelmar::kMaxOff, true);
  panel->ApplyPeakMaxStyle(quelmar::kMaxOff, true);
  panel->ApplyZoneLevel(0, 0.0);

  EXPECT_EQ(panel->bar(0)->zones[0].height, 1);
  EXPECT_FALSE(panel->bar(0)->showPeak);
  EXPECT_EQ(panel->bar(1)->rmsHold.max, 5.0);
  EXPECT_EQ(panel->bar(1)->peakHold.max, 6.0);
  EXPECT_EQ(TextOf(panel->maxLevelEdit().control->hwnd), "0");
  EXPECT_EQ(panel->showMaxRms, 1);
  EXPECT_EQ(TextOf(panel->rmsRowLabel), "Max.RMS");
}

TEST_F(PanelTest, TurningAMaximumOffPutsBackItsRowLabelAndCurrentLevels) {
  // Both styles must leave Off first, since applying Off to a maximum that is already off does
  // nothing.
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  panel->showMaxRms = 1;
  panel->showMaxPeak = 1;
  panel->rmsRowLabel.control->SetText(quelmar::Repaint::kNow, "Max.RMS");
  panel->peakRowLabel.control->SetText(quelmar::Repaint::kNow, "Max.Peak");
  panel->ApplyRmsMaxStyle(quelmar::kMaxOff, false);
  EXPECT_EQ(panel->showMaxRms, 0);
  EXPECT_EQ(TextOf(panel->rmsRowLabel), "RMS");
  // Only the RMS maximum has been turned off so far, so the peak row must still be showing its
  // maximum.
  EXPECT_EQ(panel->showMaxPeak, 1);
  panel->ApplyPeakMaxStyle(quelmar::kMaxOff, false);
  EXPECT_EQ(panel->showMaxPeak, 0);
  EXPECT_EQ(TextOf(panel->peakRowLabel), "Peak");
  for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
    EXPECT_EQ(bar->rmsHold.style, quelmar::kMaxOff);
    EXPECT_EQ(bar->peakHold.style, quelmar::kMaxOff);
  }
}

TEST_F(PanelTest, SwitchingFromFallToHoldStopsTheFallAndRestartsAtTheFloor) {
  panel->ApplyRmsMaxStyle(quelmar::kMaxFall, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, false);
  effect->levels().Publish(0, -10.0, -20.0);
  effect->levels().Publish(1, -10.0, -20.0);
  // The refresh hands the published levels to the bars, which sets the falls going. The assertions
  // below stop the test if it did not, as the switch to Hold would then have nothing to stop.
  panel->RefreshMeters();
  for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
    ASSERT_TRUE(bar->rmsFallActive());
    ASSERT_TRUE(bar->peakFallActive());
  }
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, false);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  for (const MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
    EXPECT_FALSE(bar->rmsFallActive());
    EXPECT_FALSE(bar->peakFallActive());
    // No refresh has run since the switch, so the maximum is at the floor itself; the next drawing
    // could raise it to the current level.
    EXPECT_EQ(bar->rmsMax(), bar->floorLevel);
    EXPECT_EQ(bar->peakMax(), bar->floorLevel);
  }
}

struct LevelCase {
  int index;
  double typed;
  double stored;
  const char* shown;
};

TEST_F(PanelTest, AZoneLevelIsHeldBetweenItsNeighboursAndShownAsKept) {
  // Each case starts where the one before left the levels (0, -6, -12, -48 at first).
  const LevelCase cases[] = {
      {0, 60.0, 48.0, "48.0"},    {0, -10.0, -6.0, "-6.0"},   {3, -300.0, -196.0, "-196.0"},
      {1, 5.0, -6.0, "-6.0"},     {1, -20.0, -12.0, "-12.0"}, {2, 10.0, -12.0, "-12.0"},
      {3, -60.0, -60.0, "-60.0"}, {2, -30.0, -30.0, "-30.0"}, {1, -6.0, -6.0, "-6.0"},
  };
  // The order of the cases matters. 60 stops at the upper limit 48, then -10 stops at the alarm
  // level -6; with the maximum now at -6, an alarm level of 5 stops there as well. Once the
  // warning level has gone down to -30, the last case can put the alarm level back to -6.
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " <- " << c.typed);
    panel->ApplyZoneLevel(c.index, c.typed);
    EXPECT_EQ(panel->displaySettings().levels[c.index], c.stored);
    EXPECT_EQ(TextOf((panel->*kLevelEdits[c.index])().control->hwnd), c.shown);
  }
  // Levels now -6, -6, -30, -60: the zones follow the Custom split, the scale the range.
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMaxLevel], -6.0);
  // 300 rows over 54 dB: the top zone spans 0 dB and gets no rows, the next 24 dB give 133.3, so
  // 133, and the bottom zone gets the remaining 167.
  ExpectBothBars(*panel, Zones{{-6.0, -6.0, -30.0, -60.0}, {0, 133, 167}});
  EXPECT_EQ(panel->scale->minDb, -60.0);
  EXPECT_EQ(panel->scale->maxDb, -6.0);
}

TEST_F(PanelTest, ALevelThatIsNotANumberChangesNothing) {
  // Not a number, so any rewrite of this edit from the stored level would replace it.
  SetWindowTextA(panel->alarmLevelEdit().control->hwnd, "as typed");
  for (int index = 0; index < 4; ++index) {
    // NaN compares false with everything, so limiting by comparison with the neighbours cannot be
    // relied on to turn it into a valid level.
    panel->ApplyZoneLevel(index, std::nan(""));
  }
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMaxLevel], 0.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kAlarmLevel], -6.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kWarningLevel], -12.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMinLevel], -48.0);
  EXPECT_EQ(TextOf(panel->alarmLevelEdit().control->hwnd), "as typed");
}

TEST_F(PanelTest, ALevelClampedBackToTheStoredOneStillRewritesItsEdit) {
  // A wrong height planted in bar 0, which the call has to replace. With alarm equal to max the
  // top zone has no rows, and the 12 dB below it take 75 at 6.25 rows a dB.
  panel->bar(0)->zones[0].height = 1;
  panel->ApplyZoneLevel(1, 3.0);  // above max 0.0: kept at 0.0, not -6.0
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kAlarmLevel], 0.0);
  EXPECT_EQ(TextOf(panel->alarmLevelEdit().control->hwnd), "0.0");
  ExpectZones(*panel->bar(0), Zones{{0.0, 0.0, -12.0, -48.0}, {0, 75, 225}});
}

TEST_F(PanelTest, UnderAKTypeAZoneLevelIsStoredButTheKZonesStay) {
  panel->ApplyMeterType(quelmar::kMeterK20, false);
  // 10 lies between the alarm level and the upper limit, so it is stored as given. The edit shows
  // it at once, while bars, scale and offset stay with K-20 until Custom is applied again.
  panel->ApplyZoneLevel(0, 10.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMaxLevel], 10.0);
  EXPECT_EQ(TextOf(panel->maxLevelEdit().control->hwnd), "10.0");
  ExpectBothBars(*panel, Zones{{20.0, 4.0, 0.0, -24.0}, {109, 27, 164}});
  EXPECT_EQ(panel->scale->minDb, -24.0);
  EXPECT_EQ(panel->scale->maxDb, 20.0);
  EXPECT_EQ(panel->displayOffset, 20.0);

  panel->ApplyMeterType(quelmar::kMeterCustom, false);
  // p = 300 / 58: heights 83 and 31, the remainder 186 to the bottom zone.
  ExpectBothBars(*panel, Zones{{10.0, -6.0, -12.0, -48.0}, {83, 31, 186}});
  EXPECT_EQ(panel->scale->minDb, -48.0);
  EXPECT_EQ(panel->scale->maxDb, 10.0);
}

}  // namespace
