// The saved state through the real panel: what a loaded state does to the settings,
// the edits and the combos, a round trip into a fresh effect, and damaged states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "panel/PanelFixture.h"
#include "settings/SavedState.h"
#include "settings/SettingLimits.h"
#include "support/WindowTestSupport.h"
#include "ui/meter/BarGeometry.h"

namespace {

using quelmar::DialogVORK;
using quelmar::SavedState;
using quelmar::SettingLimits;
using quelmar_test::Chunks;
using quelmar_test::EditOf;
using quelmar_test::PanelTest;
using quelmar_test::TextOf;

// Copies the bytes out into a vector, the form that Chunks takes and that EXPECT_EQ can compare
// whole.
std::vector<uint8_t> BytesOf(const SavedState& state) {
  const auto bytes = state.Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The state as the effect and its panel hold it now.
SavedState Current(quelmar::PlugIn& effect) {
  // Emptied first, so that the bytes read back come from this save alone.
  Chunks().Reset();
  effect.SaveState();
  const std::vector<uint8_t> bytes = Chunks().Bytes();
  std::array<uint8_t, SavedState::kTotalBytes> all = {};
  // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
  // function that returns one. The test runs on after a wrong size, so the copy below takes the
  // smaller of the two sizes and any bytes not filled stay zero.
  EXPECT_EQ(bytes.size(), all.size());
  std::memcpy(all.data(), bytes.data(), std::min(bytes.size(), all.size()));
  Chunks().Reset();
  return SavedState::FromBytes(all);
}

// The bytes must be in place before LoadState, which takes them from there. The state passes
// through its byte form, as a host would hand it back.
void Load(quelmar::PlugIn& effect, const SavedState& state) {
  Chunks().SetBytes(BytesOf(state));
  effect.LoadState();
}

// Reads the window's own text, so a setting that changed without its edit being rewritten shows
// up.
std::string EditText(const quelmar::EditSlot& slot) { return TextOf(slot.control->hwnd); }
// CB_GETCURSEL gives the item's position from 0, or -1 when nothing is selected, so an empty
// selection cannot pass for the first item.
int Selection(HWND combo) { return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)); }

TEST_F(PanelTest, LoadedMeasurementsAreLimitedAndShownAsKept) {
  // Starting from the current state leaves every field not set below as it is, so only the three
  // changed ones are under test.
  SavedState state = Current(*effect);
  state.windowLength = 5.0;
  state.clipMaxCount = 0;
  state.peakRise = 1.5;
  Load(*effect, state);
  EXPECT_EQ(effect->windowLength(), 2.0);
  EXPECT_EQ(effect->clipMaxCount(), 1);
  EXPECT_EQ(effect->peakRise(), 1.0);
  // The edits show the limited value and not the loaded one: 5.0 was loaded, 2.0 is kept, and the
  // text is "2.000".
  EXPECT_EQ(EditText(panel->winLengthEdit()), "2.000");
  EXPECT_EQ(EditText(panel->clipCountEdit()), "1");
  EXPECT_EQ(EditText(panel->peakRiseEdit()), "1.00");
}

TEST_F(PanelTest, LoadedSelectionsAreAppliedAndSelectedInTheirCombos) {
  SavedState state = Current(*effect);
  state.meterType = quelmar::kMeterK14;
  state.view = quelmar::kViewPeak;
  state.maxStylePeak = quelmar::kMaxHold;
  state.maxStyleRms = quelmar::kMaxFall;
  Load(*effect, state);
  EXPECT_EQ(panel->displaySettings().meterType, quelmar::kMeterK14);
  EXPECT_EQ(panel->displayOffset, 14.0);
  EXPECT_EQ(panel->displaySettings().view, quelmar::kViewPeak);
  EXPECT_EQ(panel->displaySettings().maxStylePeak, quelmar::kMaxHold);
  EXPECT_EQ(panel->displaySettings().maxStyleRms, quelmar::kMaxFall);
  // Positions are written as plain numbers, apart from the constants used for the settings above,
  // so the order of a combo's items is checked too.
  EXPECT_EQ(Selection(panel->typeCombo.control), 2);
  EXPECT_EQ(Selection(panel->viewCombo.control), 0);
  EXPECT_EQ(Selection(panel->maxPeakCombo.control), 1);
  EXPECT_EQ(Selection(panel->maxRmsCombo.control), 2);
}

// A saved chain comes back as it was, whatever levels are in place, and the bars and
// the scale follow it; a set that is no chain goes level by level, each limited by the
// levels of that moment.
TEST_F(PanelTest, LoadedLevelsComeBackAsSavedWhenTheyFormAChain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Index 0 is max, 1 alarm, 2 warning and 3 min, the same order as the edits below.
    double loaded[4];
    double kept[4];
    // A marker word in place of a number means that the load must leave that edit alone.
    const char* shown[4];
  };
  // In sequence: each case loads over the levels the one before left.
  const Case cases[] = {
      {"a chain below the defaults",
       {-20.0, -30.0, -40.0, -60.0},
       {-20.0, -30.0, -40.0, -60.0},
       {"-20.0", "-30.0", "-40.0", "-60.0"}},
      {"a chain above those",
       {48.0, 30.0, -20.0, -196.0},
       {48.0, 30.0, -20.0, -196.0},
       {"48.0", "30.0", "-20.0", "-196.0"}},
      // The same levels again write nothing: the edits keep their texts.
      {"the same chain",
       {48.0, 30.0, -20.0, -196.0},
       {48.0, 30.0, -20.0, -196.0},
       {"as", "they", "were", "typed"}},
      // Alarm above max is no chain: max is held by the alarm level in place (30).
      {"no chain",
       {0.0, 10.0, -40.0, -60.0},
       {30.0, 10.0, -40.0, -60.0},
       {"30.0", "10.0", "-40.0", "-60.0"}},
      {"a NaN",
       {-20.0, nan, -45.0, -50.0},
       {10.0, 10.0, -45.0, -50.0},
       {"10.0", "they", "-45.0", "-50.0"}},
  };
  // Pointers to the panel's accessors, in the order of the levels, so that one index serves for a
  // level, its edit and its expected text.
  const EditOf edits[4] = {&DialogVORK::maxLevelEdit, &DialogVORK::alarmLevelEdit,
                           &DialogVORK::warningLevelEdit, &DialogVORK::minLevelEdit};
  // The NaN case starts from 30, 10, -40, -60. Max asks for -20 but is held at 10 by the alarm
  // level; the NaN leaves alarm at 10 with its marker; warning and min then take -45 and -50.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* marks[4] = {"as", "they", "were", "typed"};
    // The markers go in before the load. Without them, an edit rewritten with the same number
    // would look like one left untouched.
    for (int i = 0; i < 4; ++i) SetWindowTextA((panel->*edits[i])().control->hwnd, marks[i]);
    SavedState state = Current(*effect);
    for (int i = 0; i < 4; ++i) state.levels[i] = c.loaded[i];
    Load(*effect, state);
    const double(&levels)[4] = panel->displaySettings().levels;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(levels[i], c.kept[i]) << "level " << i;
      EXPECT_EQ(EditText((panel->*edits[i])()), c.shown[i]) << "level " << i;
    }
    EXPECT_EQ(panel->scale->maxDb, c.kept[0]);
    EXPECT_EQ(panel->scale->minDb, c.kept[3]);
    int32_t heights[3] = {};
    // The expected heights come from the split function itself, so this checks that both bars were
    // given the split for the kept levels, over 300 rows.
    quelmar::BarGeometry::CustomSplit(c.kept[0], c.kept[1], c.kept[2], c.kept[3], 300, heights);
    for (const quelmar::MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      for (int z = 0; z < 3; ++z) EXPECT_EQ(bar->zones[z].height, heights[z]) << "zone " << z;
      EXPECT_EQ(bar->zones[0].level, c.kept[0]);
      // Three zones have heights, but a fourth entry carries a level: the lower end of the last
      // zone.
      EXPECT_EQ(bar->zones[3].level, c.kept[3]);
    }
  }
}

TEST_F(PanelTest, AHostThatWritesNothingLeavesEverySettingAsItWas) {
  panel->ApplyMeterType(quelmar::kMeterK12, true);
  panel->ApplyZoneLevel(3, -70.0);
  effect->SetWindowLength(0.5);
  effect->SetClipMaxCount(7);
  // Taken before the chunks are filled, because Current empties them on its way.
  const std::vector<uint8_t> before = BytesOf(Current(*effect));
  Chunks().SetBytes(BytesOf(SavedState{}));  // defaults that would show if written
  Chunks().loadWrites = false;
  effect->LoadState();
  // Comparing the bytes covers every saved field at once; the edits and the combo are then checked
  // on their own.
  EXPECT_EQ(BytesOf(Current(*effect)), before);
  EXPECT_EQ(EditText(panel->winLengthEdit()), "0.500");
  EXPECT_EQ(EditText(panel->clipCountEdit()), "7");
  EXPECT_EQ(Selection(panel->typeCombo.control), 3);
}

TEST_F(PanelTest, ARoundTripSavesTheSameBytesFromAFreshEffect) {
  panel->ApplyZoneLevel(3, -90.0);
  panel->ApplyZoneLevel(2, -30.5);
  panel->ApplyZoneLevel(0, 6.0);
  panel->ApplyMeterType(quelmar::kMeterK20, true);
  panel->ApplyView(quelmar::kViewRms, true);
  panel->ApplyPeakMaxStyle(quelmar::kMaxFall, true);
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, true);
  effect->SetWindowLength(0.125);
  effect->SetClipMaxCount(42);
  effect->SetPeakRise(0.25);
  effect->SetPeakFall(0.5);
  effect->SetRmsRise(0.75);
  effect->SetRmsFall(0.875);
  // Current is not used here, as it would empty the chunks that the fresh effect is about to load.
  Chunks().Reset();
  effect->SaveState();
  const std::vector<uint8_t> saved = Chunks().Bytes();
  ASSERT_EQ(saved.size(), static_cast<size_t>(SavedState::kTotalBytes));
  ASSERT_EQ(Chunks().chunks.size(), static_cast<size_t>(SavedState::kChunkCount));

  quelmar_test::EffectPtr fresh = quelmar_test::MakeEffect();
  ASSERT_NE(fresh, nullptr);
  DialogVORK* other = quelmar_test::PanelOf(*fresh);
  ASSERT_NE(other, nullptr);
  // Goes back to the first chunk and keeps the contents, where a Reset would drop them.
  Chunks().loadCursor = 0;
  fresh->LoadState();
  // Clears the first effect's bytes, so that the comparison sees only what the fresh one saves.
  Chunks().Reset();
  fresh->SaveState();
  EXPECT_EQ(Chunks().Bytes(), saved);

  EXPECT_EQ(Selection(other->typeCombo.control), 1);
  EXPECT_EQ(Selection(other->viewCombo.control), 1);
  EXPECT_EQ(EditText(other->minLevelEdit()), "-90.0");
  EXPECT_EQ(EditText(other->warningLevelEdit()), "-30.5");
  EXPECT_EQ(EditText(other->winLengthEdit()), "0.125");
  EXPECT_EQ(EditText(other->clipCountEdit()), "42");
  // The text is rounded while the setting is not: 0.875 shows as "0.88", yet the saved bytes above
  // match.
  EXPECT_EQ(EditText(other->rmsFallEdit()), "0.88");
}

// ---------------------------------------------------------------------------------
// Damaged states: whatever the bytes, every setting ends within its limits, and the
// panel still draws.

class DamagedStateTest : public PanelTest {
 protected:
  void ExpectSane() {
    const double(&levels)[4] = panel->displaySettings().levels;
    // A fatal failure returns from this helper only, not from the test that called it; the random
    // test therefore asks HasFatalFailure after each round.
    for (double level : levels) ASSERT_FALSE(std::isnan(level));
    // Together these five hold all four levels between the two limits. Neighbours may be equal, as
    // when max is held at the alarm level.
    EXPECT_LE(levels[0], SettingLimits::kMaxLevelTop);
    EXPECT_GE(levels[0], levels[1]);
    EXPECT_GE(levels[1], levels[2]);
    EXPECT_GE(levels[2], levels[3]);
    EXPECT_GE(levels[3], SettingLimits::kMinLevelBottom);

    EXPECT_GE(panel->displaySettings().meterType, 0);
    EXPECT_LE(panel->displaySettings().meterType, 3);
    EXPECT_GE(panel->displaySettings().view, 0);
    EXPECT_LE(panel->displaySettings().view, 2);
    const quelmar::DisplaySettings& display = panel->displaySettings();
    for (int32_t style : {display.maxStylePeak, display.maxStyleRms}) {
      EXPECT_GE(style, 0);
      EXPECT_LE(style, 2);
    }

    EXPECT_GE(effect->windowLength(), SettingLimits::kMinWindowLength);
    EXPECT_LE(effect->windowLength(), SettingLimits::kMaxWindowLength);
    EXPECT_GE(effect->clipMaxCount(), SettingLimits::kMinClipCount);
    EXPECT_LE(effect->clipMaxCount(), SettingLimits::kMaxClipCount);
    for (double k :
         {effect->peakRise(), effect->peakFall(), effect->rmsRise(), effect->rmsFall()}) {
      // A NaN fails this too, since any ordered comparison with it is false, so no separate check
      // is needed.
      EXPECT_GE(k, 0.0);
      EXPECT_LE(k, 1.0);
    }

    // The bars' zones fill each bar and the scale spans a real range.
    for (const quelmar::MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      int32_t rows = 0;
      for (int i = 0; i < 3; ++i) {
        // The sum alone would not do: heights of -10, 160 and 150 also add up to 300.
        EXPECT_GE(bar->zones[i].height, 0);
        rows += bar->zones[i].height;
      }
      EXPECT_EQ(rows, 300);
    }
    EXPECT_TRUE(std::isfinite(panel->scale->minDb));
    EXPECT_TRUE(std::isfinite(panel->scale->maxDb));
    // Equal ends pass, as the checks above also let all four levels be the same.
    EXPECT_LE(panel->scale->minDb, panel->scale->maxDb);

    // And it draws: a refresh, a new size and a paint, with a level to show.
    effect->levels().Publish(0, -10.0, -20.0);
    effect->levels().Publish(1, -10.0, -20.0);
    // Brings the levels just published to the readouts that are compared at the end.
    panel->RefreshMeters();
    // Sent straight to the window procedure, so the panel lays itself out for 314 by 400 before
    // the call returns.
    SendMessageA(panel->hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(314, 400));
    // UpdateWindow paints only when some area is marked invalid, so this has to come first.
    InvalidateRect(panel->hwnd(), nullptr, FALSE);
    UpdateWindow(panel->hwnd());
    quelmar_test::PumpMessages();
    char peak[16];
    // The readout includes the meter type's offset: with K-14, -10 plus 14 reads "4.0".
    std::snprintf(peak, sizeof peak, "%.1f", -10.0 + panel->displayOffset);
    EXPECT_EQ(TextOf(panel->peakReadout[0]), peak);
    EXPECT_EQ(TextOf(panel->clipReadout[1]), "0");
  }
};

TEST_F(DamagedStateTest, ValuesBeyondEveryLimitAreLimitedOrChangeNothing) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double level;
    double measurement;
    // One number goes to the type, the view and both styles, so it must lie outside all of them: 4
    // is just past the type's 0 to 3 and also past the others' 0 to 2.
    int32_t selection;
    int32_t count;
  };
  const Case cases[] = {
      {"NaN", kNaN, kNaN, 4, INT32_MIN},     {"+Inf", kInf, kInf, -1, INT32_MAX},
      {"-Inf", -kInf, -kInf, INT32_MIN, -5}, {"huge", 1e308, 1e308, INT32_MAX, 101},
      {"negative", -1e308, -0.5, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A state that is valid and not the default, which a value refused must keep.
    SavedState good = Current(*effect);
    good.meterType = quelmar::kMeterK20;
    good.view = quelmar::kViewRms;
    good.maxStylePeak = quelmar::kMaxHold;
    good.maxStyleRms = quelmar::kMaxFall;
    // Loaded again for every case, while the levels and measurements carry over from the case
    // before.
    Load(*effect, good);

    SavedState bad = good;
    // All four levels get the same value, so order alone does not make the set wrong; its size or
    // its being NaN does.
    for (double& level : bad.levels) level = c.level;
    bad.windowLength = c.measurement;
    bad.peakRise = c.measurement;
    bad.peakFall = c.measurement;
    bad.rmsRise = c.measurement;
    bad.rmsFall = c.measurement;
    bad.meterType = c.selection;
    bad.view = c.selection;
    bad.maxStylePeak = c.selection;
    bad.maxStyleRms = c.selection;
    bad.clipMaxCount = c.count;
    Load(*effect, bad);
    ExpectSane();
    // Selections outside their items change nothing.
    EXPECT_EQ(panel->displaySettings().meterType, quelmar::kMeterK20);
    EXPECT_EQ(panel->displaySettings().view, quelmar::kViewRms);
    EXPECT_EQ(panel->displaySettings().maxStylePeak, quelmar::kMaxHold);
    EXPECT_EQ(panel->displaySettings().maxStyleRms, quelmar::kMaxFall);
    EXPECT_EQ(Selection(panel->typeCombo.control), 1);
    // A NaN has no nearest limit, so the earlier value must stay. The infinities and huge numbers
    // may end at a limit, which ExpectSane has already checked.
    if (std::isnan(c.measurement)) {
      EXPECT_EQ(effect->windowLength(), good.windowLength);
      EXPECT_EQ(effect->peakFall(), good.peakFall);
      EXPECT_EQ(panel->displaySettings().levels[quelmar::kMinLevel], good.levels[3]);
    }
  }
}

TEST_F(DamagedStateTest, RandomBytesLoadWithinTheLimits) {
  // A fixed seed gives the same rounds on each run with the same standard library, so the round
  // number in the trace is enough to repeat a failure.
  std::mt19937 random(20261231);
  // Draws int because the standard does not allow uint8_t as this distribution's type; the value
  // is narrowed below.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> bytes(SavedState::kTotalBytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    // Some rounds with short chunks: the host handed back fewer bytes than asked.
    if (round % 10 == 9) bytes.resize(static_cast<size_t>(byte(random) % SavedState::kTotalBytes));
    // In twenty of the 200 rounds, 9, 19 and so on, the vector is shorter than a full state and
    // may even be empty.
    Chunks().SetBytes(bytes);
    // The same effect takes every round, so each load meets the settings that the last one left.
    effect->LoadState();
    ExpectSane();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
