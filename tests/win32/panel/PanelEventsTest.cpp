// The panel's reactions to the user, with real clicks, keys and wheel turns on the
// shown panel: combo selections, typed and wheel-stepped values, Enter and commits by
// clicking elsewhere, the row label toggles, the resets of maxima and clip counters,
// a bar's fall redraw and the double click on the caption.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "panel/PanelFixture.h"
#include "support/WindowTestSupport.h"
#include "ui/toolkit/NumberEdit.h"
#include "ui/toolkit/TextLineWndGDIP.h"

namespace {

using quelmar::DialogVORK;
using quelmar::EditSlot;
using quelmar::TextSlot;
using quelmar_test::ClickAt;
using quelmar_test::EditOf;
using quelmar_test::KeyDown;
using quelmar_test::KeyUp;
using quelmar_test::PressKey;
using quelmar_test::PumpMessages;
using quelmar_test::PumpUntil;
using quelmar_test::TextOf;
using quelmar_test::TypeText;

std::string EditText(const EditSlot& slot) { return TextOf(slot.control->hwnd); }
HWND WindowOf(const EditSlot& slot) { return slot.control->hwnd; }
HWND WindowOf(const TextSlot& slot) { return slot.control->hwnd(); }
HWND WindowOf(const quelmar::ComboSlot& slot) { return slot.control; }

class PanelEventsTest : public quelmar_test::PanelTest {
 protected:
  // An ASSERT_ that fails in the base SetUp returns from that function only, so the check below
  // keeps this one from using a panel that was not made. Each test then starts on the shown,
  // active panel with the focus on none of its controls.
  void SetUp() override {
    PanelTest::SetUp();
    if (HasFatalFailure()) return;
    quelmar_test::ShowAndActivate(panel->hwnd());
    SetFocus(panel->hwnd());
  }

  // A real click into a slot's rectangle, in its first 20 rows (a combo's rectangle
  // includes its dropped list). Clicks alternate between two points far enough apart
  // that two in a row never make a double click.
  template <typename Slot>
  void Click(const Slot& slot) {
    // In a field 56 wide the two points are 18 and 37 pixels from its left edge, 19 apart. The
    // count runs over all slots together, not separately for each one.
    const int x = slot.x + (clicks_++ % 2 == 0 ? slot.width / 3 : 2 * slot.width / 3);
    ClickAt(panel->hwnd(), x, slot.y + (slot.height < 20 ? slot.height : 20) / 2);
  }

  // A text line takes the focus on the press and posts its click right after: once it
  // has the focus, draining the queue has delivered the click.
  [[nodiscard]] bool ClickLine(const TextSlot& slot) {
    Click(slot);
    // The answer is kept before the queue is drained, so a handler that moves the focus afterwards
    // does not change it.
    const bool focused = PumpUntil([&] { return GetFocus() == WindowOf(slot); });
    PumpMessages();
    return focused;
  }

  // False means that the focus did not arrive in time. Callers assert on it, because keys sent
  // afterwards would go to whichever window has the focus.
  [[nodiscard]] bool ClickInto(const EditSlot& slot) {
    Click(slot);
    return PumpUntil([&] { return GetFocus() == WindowOf(slot); });
  }

  // Selects the field's whole text with the keyboard and types over it.
  static void TypeOver(const char* text) {
    // The keys go to the focused window, so the field must have been given the focus first. Shift
    // is let go before the text is typed, so that it does not alter those keys.
    PressKey(VK_HOME);
    KeyDown(VK_SHIFT);
    PressKey(VK_END);
    KeyUp(VK_SHIFT);
    TypeText(text);
  }

  // Enter, and the commit that follows once the panel has the focus.
  [[nodiscard]] bool Enter() {
    PressKey(VK_RETURN);
    return PumpUntil([&] { return GetFocus() == panel->hwnd(); });
  }

  // What must stay the same when a click is to change nothing.
  std::string Snapshot() {
    // Emptied before the save so that the bytes read below are this save's alone, and again
    // afterwards so that nothing of it is left for the test.
    quelmar_test::Chunks().Reset();
    effect->SaveState();
    // The state is binary, so the length is passed along: built from the pointer alone, the string
    // would end at the first zero byte.
    std::string s(reinterpret_cast<const char*>(quelmar_test::Chunks().Bytes().data()),
                  static_cast<size_t>(quelmar::SavedState::kTotalBytes));
    quelmar_test::Chunks().Reset();
    s += "|" + TextOf(panel->peakRowLabel) + "|" + TextOf(panel->rmsRowLabel);
    s += "|" + std::to_string(panel->showMaxPeak) + std::to_string(panel->showMaxRms);
    for (int c = 0; c < 2; ++c) {
      s += "|" + std::to_string(effect->levels().GetClipCount(c));
      s += "|" + std::to_string(panel->bar(c)->peakMax()) + "," +
           std::to_string(panel->bar(c)->rmsMax());
    }
    // The saved settings do not tell what a field shows, so some texts are added; a field
    // rewritten without a change of its setting is noticed here.
    for (const EditSlot* edit : {&panel->maxLevelEdit(), &panel->winLengthEdit(),
                                 &panel->clipCountEdit(), &panel->peakRiseEdit()}) {
      s += "|" + EditText(*edit);
    }
    return s;
  }

 private:
  int clicks_ = 0;
};

// ---------------------------------------------------------------------------------
// Typing and Enter.

TEST_F(PanelEventsTest, EnterCommitsTheTypedValueAndShowsWhatWasKept) {
  struct Case {
    EditOf edit;
    const char* typed;
    const char* shown;
    std::function<double(const quelmar::PlugIn&)> stored;
    double kept;
  };
  const auto windowLength = [](const quelmar::PlugIn& e) { return e.windowLength(); };
  const auto clipCount = [](const quelmar::PlugIn& e) {
    return static_cast<double>(e.clipMaxCount());
  };
  // Text that is no number counts as 0 and ends at the lower limit, as "abc" shows. The clip count
  // is cut toward zero before it is limited: 7.9 gives 7, while -7.9 gives -7 and then 1.
  const Case cases[] = {
      {&DialogVORK::winLengthEdit, "5", "2.000", windowLength, 2.0},
      {&DialogVORK::winLengthEdit, "0", "0.002", windowLength, 0.002},
      {&DialogVORK::winLengthEdit, "0.25", "0.250", windowLength, 0.25},
      {&DialogVORK::winLengthEdit, "abc", "0.002", windowLength, 0.002},
      {&DialogVORK::peakRiseEdit, "1.5", "1.00",
       [](const quelmar::PlugIn& e) { return e.peakRise(); }, 1.0},
      {&DialogVORK::rmsFallEdit, "-0.5", "0.00",
       [](const quelmar::PlugIn& e) { return e.rmsFall(); }, 0.0},
      {&DialogVORK::clipCountEdit, "250", "100", clipCount, 100.0},
      {&DialogVORK::clipCountEdit, "7.9", "7", clipCount, 7.0},
      {&DialogVORK::clipCountEdit, "-7.9", "1", clipCount, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const EditSlot& edit = (panel->*c.edit)();
    ASSERT_TRUE(ClickInto(edit));
    TypeOver(c.typed);
    // Checked before Enter, so that a key that did not arrive is reported as such and not as a
    // wrong commit.
    ASSERT_EQ(EditText(edit), c.typed);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(EditText(edit), c.shown);
    EXPECT_EQ(c.stored(*effect), c.kept);
  }
}

// When a commit leaves the stored level as it was, the field is not rewritten, so "0" does not
// become "0.0". When the level changes, the field shows what was kept: an alarm level of -20 stops
// at the warning level, -12, and appears as "-12.0".
TEST_F(PanelEventsTest, ALevelEqualToTheStoredOneKeepsTheTypedText) {
  struct Case {
    EditOf edit;
    const char* typed;
    const char* shown;
    int level;  // ZoneLevelIndex
    double kept;
  };
  // In sequence: each case starts from the levels the one before left.
  const Case cases[] = {
      {&DialogVORK::maxLevelEdit, "0", "0", quelmar::kMaxLevel, 0.0},
      {&DialogVORK::alarmLevelEdit, "-6", "-6", quelmar::kAlarmLevel, -6.0},
      {&DialogVORK::alarmLevelEdit, "-20", "-12.0", quelmar::kAlarmLevel, -12.0},
      {&DialogVORK::maxLevelEdit, "60", "48.0", quelmar::kMaxLevel, 48.0},
      {&DialogVORK::minLevelEdit, "-300", "-196.0", quelmar::kMinLevel, -196.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(ClickInto((panel->*c.edit)()));
    TypeOver(c.typed);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(EditText((panel->*c.edit)()), c.shown);
    EXPECT_EQ(panel->displaySettings().levels[c.level], c.kept);
  }
}

// The edit has the focus either from a click into it or from code (as after a focus
// switch), which leaves the edit holding the mouse capture; either way the next click
// elsewhere commits the value and reaches the control it was aimed at.
TEST_F(PanelEventsTest, ClickingElsewhereCommitsAndTheClickReachesItsTarget) {
  // Where the target has a reaction of its own, reached asks for that as well as the focus: the
  // row label must have toggled, and the combo must have dropped its list.
  struct Target {
    const char* name;
    std::function<void()> click;
    std::function<bool()> reached;
  };
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, true);
  const Target targets[] = {
      {"a text line", [&] { Click(panel->peakRowLabel); },
       [&] {
         return GetFocus() == WindowOf(panel->peakRowLabel) &&
                TextOf(panel->peakRowLabel) == "Max.Peak";
       }},
      {"the panel background", [&] { ClickAt(panel->hwnd(), 200, 380); },
       [&] { return GetFocus() == panel->hwnd(); }},
      {"another edit", [&] { Click(panel->clipCountEdit()); },
       [&] { return GetFocus() == WindowOf(panel->clipCountEdit()); }},
      {"a combo", [&] { Click(panel->viewCombo); },
       [&] {
         return GetFocus() == WindowOf(panel->viewCombo) &&
                SendMessageA(panel->viewCombo.control, CB_GETDROPPEDSTATE, 0, 0) != 0;
       }},
  };
  for (const bool fromCode : {false, true}) {
    for (const Target& target : targets) {
      SCOPED_TRACE(testing::Message()
                   << target.name << (fromCode ? ", focus from code" : ", focus by a click"));
      // Back to a known start: the row label shows the level, the panel has the focus.
      panel->ApplyPeakMaxStyle(quelmar::kMaxOff, true);
      // Hold has to be on again, because with the style off a click on the row label toggles
      // nothing.
      panel->ApplyPeakMaxStyle(quelmar::kMaxHold, true);
      // The setting and the field both go back to 0.1, so each round has to make the commit to 1.0
      // itself and cannot pass on the result of the round before.
      effect->SetWindowLength(0.1);
      panel->winLengthEdit().control->SetValue(0.1);
      SetFocus(panel->hwnd());

      if (fromCode) {
        SetFocus(WindowOf(panel->winLengthEdit()));
        // The capture is what separates the two ways of getting the focus; without it this round
        // would only repeat the other one.
        ASSERT_EQ(GetCapture(), WindowOf(panel->winLengthEdit()));
      } else {
        ASSERT_TRUE(ClickInto(panel->winLengthEdit()));
        ASSERT_EQ(GetCapture(), nullptr);
      }
      TypeOver("1");
      ASSERT_EQ(EditText(panel->winLengthEdit()), "1");
      target.click();
      EXPECT_TRUE(PumpUntil(target.reached));
      EXPECT_EQ(effect->windowLength(), 1.0);
      EXPECT_EQ(EditText(panel->winLengthEdit()), "1.000");
      EXPECT_NE(GetCapture(), WindowOf(panel->winLengthEdit()));
      // An open list takes the next click for itself, so it is closed with Escape, and the closing
      // is waited for, before the next round.
      if (SendMessageA(panel->viewCombo.control, CB_GETDROPPEDSTATE, 0, 0) != 0) {
        PressKey(VK_ESCAPE);
        ASSERT_TRUE(PumpUntil(
            [&] { return SendMessageA(panel->viewCombo.control, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
      }
      EXPECT_EQ(panel->displaySettings().view, quelmar::kViewPeakAndRms);
    }
  }
}

// Passing through the fields, by clicks or with Tab, asks for nothing: the texts are
// the settings rounded to their formats, and a focus loss must not round the settings.
TEST_F(PanelEventsTest, MovingTheFocusThroughTheFieldsChangesNoSetting) {
  // 0.8563 typed and kept with Enter: the field shows 0.86, the setting keeps it all.
  ASSERT_TRUE(ClickInto(panel->peakFallEdit()));
  TypeOver("0.8563");
  ASSERT_TRUE(Enter());
  ASSERT_EQ(effect->peakFall(), 0.8563);
  ASSERT_EQ(EditText(panel->peakFallEdit()), "0.86");
  ASSERT_EQ(EditText(panel->winLengthEdit()), "0.023");
  const std::string before = Snapshot();

  for (const EditSlot* edit :
       {&panel->winLengthEdit(), &panel->clipCountEdit(), &panel->maxLevelEdit(),
        &panel->alarmLevelEdit(), &panel->warningLevelEdit(), &panel->minLevelEdit(),
        &panel->peakRiseEdit(), &panel->rmsRiseEdit(), &panel->peakFallEdit(),
        &panel->rmsFallEdit()}) {
    ASSERT_TRUE(ClickInto(*edit));
    PressKey(VK_TAB);
    PumpMessages();
  }
  // The point (200, 380) lies below the edits and closed combos and to the right of the readouts,
  // so the click meets the panel's bare background.
  ClickAt(panel->hwnd(), 200, 380);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == panel->hwnd(); }));
  // Focus given by code, as a host switching windows gives it back, and taken again.
  SetFocus(WindowOf(panel->winLengthEdit()));
  SetFocus(panel->hwnd());

  // If a focus loss had committed the field, the length would now be the 0.023 it shows, without
  // the further decimals.
  EXPECT_EQ(effect->windowLength(), 1024.0 / quelmar_test::kRate);
  EXPECT_EQ(effect->peakFall(), 0.8563);
  EXPECT_EQ(Snapshot(), before);
}

// A focus loss commits typed text only when it differs from what the panel wrote; Enter
// keeps whatever the field shows, as it always has.
TEST_F(PanelEventsTest, LeavingAFieldCommitsOnlyTextTypedOverWhatThePanelWrote) {
  const double defaultLength = 1024.0 / quelmar_test::kRate;
  struct Case {
    const char* name;
    EditOf edit;
    const char* typed;  // null: the field is left untouched
    bool enter;         // else a click on the panel's background
    double kept;
    const char* shown;
  };
  // "0.023" is the text the panel wrote, so typing it again changes nothing and the longer default
  // stays. "0.0230" is the same number but another text, so it is committed and the length becomes
  // exactly 0.023. Enter makes no such comparison: an untouched 0.86 replaces 0.8563.
  const Case cases[] = {
      {"untouched, clicked away", &DialogVORK::winLengthEdit, nullptr, false, defaultLength,
       "0.023"},
      {"its own text typed again", &DialogVORK::winLengthEdit, "0.023", false, defaultLength,
       "0.023"},
      {"a new length", &DialogVORK::winLengthEdit, "0.5", false, 0.5, "0.500"},
      {"the same value in other words", &DialogVORK::winLengthEdit, "0.0230", false, 0.023,
       "0.023"},
      {"untouched, Enter", &DialogVORK::winLengthEdit, nullptr, true, 0.023, "0.023"},
      {"coefficient untouched, clicked away", &DialogVORK::rmsRiseEdit, nullptr, false, 0.8563,
       "0.86"},
      {"coefficient text typed again", &DialogVORK::rmsRiseEdit, "0.86", false, 0.8563, "0.86"},
      {"a new coefficient", &DialogVORK::rmsRiseEdit, "0.9", false, 0.9, "0.90"},
      {"coefficient untouched, Enter", &DialogVORK::rmsRiseEdit, nullptr, true, 0.86, "0.86"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the setting the panel shows: the default length, and a
    // coefficient of 0.8563 shown as 0.86.
    effect->SetWindowLength(defaultLength);
    effect->SetRmsRise(0.8563);
    // SetValue writes the field as the panel does, and that text is what a later focus loss is
    // compared with. Without it the field would still show the last case's value.
    panel->winLengthEdit().control->SetValue(effect->windowLength());
    panel->rmsRiseEdit().control->SetValue(effect->rmsRise());
    const EditSlot& edit = (panel->*c.edit)();
    ASSERT_TRUE(ClickInto(edit));
    if (c.typed != nullptr) {
      TypeOver(c.typed);
      ASSERT_EQ(EditText(edit), c.typed);
    }
    if (c.enter) {
      ASSERT_TRUE(Enter());
    } else {
      ClickAt(panel->hwnd(), 200, 380);
      ASSERT_TRUE(PumpUntil([&] { return GetFocus() == panel->hwnd(); }));
    }
    // Only these two edits occur in the table, so one that is not the window length is the RMS
    // rise. A row for another edit needs another branch here.
    const double stored =
        c.edit == &DialogVORK::winLengthEdit ? effect->windowLength() : effect->rmsRise();
    EXPECT_EQ(stored, c.kept);
    EXPECT_EQ(EditText(edit), c.shown);
  }
}

// The edit's own EN_ notifications reach the panel with the same identifier 0 and the
// same window; only the panel's own codes commit.
TEST_F(PanelEventsTest, TheEditControlsOwnNotificationsCommitNothing) {
  ASSERT_TRUE(ClickInto(panel->winLengthEdit()));
  TypeOver("5");
  const LPARAM edit = reinterpret_cast<LPARAM>(WindowOf(panel->winLengthEdit()));
  // The low word is VK_RETURN, as in a real Enter from the edit, so these commands differ from one
  // that commits only in their code.
  for (const WORD code : {WORD{EN_SETFOCUS}, WORD{EN_KILLFOCUS}, WORD{EN_CHANGE}, WORD{EN_UPDATE},
                          WORD{EN_MAXTEXT}, WORD{CBN_SELCHANGE}}) {
    SendMessageA(panel->hwnd(), WM_COMMAND, MAKEWPARAM(VK_RETURN, code), edit);
  }
  EXPECT_EQ(effect->windowLength(), 1024.0 / quelmar_test::kRate);
  // A commit would have limited 5 to the longest length and shown "2.000".
  EXPECT_EQ(EditText(panel->winLengthEdit()), "5");
  EXPECT_EQ(GetFocus(), WindowOf(panel->winLengthEdit()));
}

// ---------------------------------------------------------------------------------
// The clip count: whatever the text, the count asked for is an integer in range.

TEST(ClipCountFromEdit, TruncatesStepsAndStaysInTheIntegerRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    // With 0 the value is only converted; 1 and -1 also step the count by one.
    int direction;
    int32_t count;
  };
  // The value is cut toward zero before the step: 7.9 up is 7 + 1 = 8, and 0.5 down is 0 - 1 = -1.
  // At the ends of the range the step has no effect: 2147483647 up stays where it is and does not
  // wrap to a negative count.
  const Case cases[] = {
      {7.9, 0, 7},
      {-7.9, 0, -7},
      {7.9, 1, 8},
      {0.5, -1, -1},
      {1e300, 0, INT32_MAX},
      {kInf, 1, INT32_MAX},
      {2147483647.0, 1, INT32_MAX},
      {-1e300, 0, INT32_MIN},
      {-kInf, -1, INT32_MIN},
      {-2147483648.0, -1, INT32_MIN},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so a count that was not written is noticed.
    int32_t count = 12345;
    EXPECT_TRUE(quelmar::ClipCountFromEdit(c.value, c.direction, count)) << c.value;
    EXPECT_EQ(count, c.count) << c.value << " stepped " << c.direction;
  }
  int32_t untouched = 12345;
  // NaN has no integer to stand for it: the function returns false and leaves the count alone, so
  // a caller must look at the result before using the count.
  EXPECT_FALSE(quelmar::ClipCountFromEdit(std::nan(""), 1, untouched));
  EXPECT_EQ(untouched, 12345);
}

// Texts too long to type into the narrow field, committed by the real Enter.
TEST_F(PanelEventsTest, AClipCountBeyondTheIntegerRangeIsLimited) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // 2147483648 is one more than the largest 32-bit integer. Wrapped to a negative number it would
  // end at the lower limit, 1, so the expected 100 shows that it was limited and not wrapped.
  const Case cases[] = {{"1e999", "100"},     {"-1e999", "1"},        {"2147483648", "100"},
                        {"-2147483649", "1"}, {"99999999999", "100"}, {"42", "42"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ClickInto(panel->clipCountEdit()));
    SetWindowTextA(WindowOf(panel->clipCountEdit()), c.text);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(EditText(panel->clipCountEdit()), c.shown);
    EXPECT_EQ(std::to_string(effect->clipMaxCount()), c.shown);
  }
}

// ---------------------------------------------------------------------------------
// The wheel.

TEST_F(PanelEventsTest, TheWheelStepsTheValueWithinItsLimits) {
  struct Case {
    const char* name;
    EditOf edit;
    // Brings the plug-in and the field to the state the step starts from; null when the state
    // already there will do.
    std::function<void(DialogVORK&, quelmar::PlugIn&)> start;
    int distance;
    const char* shown;
  };
  const auto clipAt = [](int32_t n) {
    // n is captured by value because the returned function runs in the loop below, after clipAt
    // has returned.
    return [n](DialogVORK& p, quelmar::PlugIn& e) {
      e.SetClipMaxCount(n);
      p.clipCountEdit().control->SetValue(n);
    };
  };
  // The rows run in order and build on one another: the max level goes from 0.0 to 1.0 first, so
  // the alarm level, put at 1.0 two rows later, has no room left to rise.
  const Case cases[] = {
      {"clip count up at 100", &DialogVORK::clipCountEdit, clipAt(100), WHEEL_DELTA, "100"},
      {"clip count down at 1", &DialogVORK::clipCountEdit, clipAt(1), -WHEEL_DELTA, "1"},
      {"clip count up at 3", &DialogVORK::clipCountEdit, clipAt(3), WHEEL_DELTA, "4"},
      {"clip count up at the integer range's end", &DialogVORK::clipCountEdit,
       [](DialogVORK& p, quelmar::PlugIn&) {
         // Only the text is changed; the setting is still 4 from the row before. The step has to
         // start from the text, or the result would be 5 and not 100.
         SetWindowTextA(p.clipCountEdit().control->hwnd, "2147483647");
       },
       WHEEL_DELTA, "100"},
      {"max level up at 0.0", &DialogVORK::maxLevelEdit, nullptr, WHEEL_DELTA, "1.0"},
      {"min level down at -48.0", &DialogVORK::minLevelEdit, nullptr, -WHEEL_DELTA, "-49.0"},
      {"alarm level up at the max level", &DialogVORK::alarmLevelEdit,
       [](DialogVORK& p, quelmar::PlugIn&) { p.ApplyZoneLevel(1, 1.0); }, WHEEL_DELTA, "1.0"},
      {"window length up", &DialogVORK::winLengthEdit,
       [](DialogVORK& p, quelmar::PlugIn& e) {
         e.SetWindowLength(0.5);
         p.winLengthEdit().control->SetValue(0.5);
       },
       WHEEL_DELTA, "0.510"},
      {"peak fall down at 0", &DialogVORK::peakFallEdit,
       [](DialogVORK& p, quelmar::PlugIn& e) {
         e.SetPeakFall(0.0);
         p.peakFallEdit().control->SetValue(0.0);
       },
       -WHEEL_DELTA, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.start) c.start(*panel, *effect);
    const EditSlot& edit = (panel->*c.edit)();
    ASSERT_TRUE(ClickInto(edit));
    quelmar_test::TurnWheelAt(panel->hwnd(), edit.x + edit.width / 2, edit.y + edit.height / 2,
                              c.distance);
    EXPECT_TRUE(PumpUntil([&] { return EditText(edit) == c.shown; })) << EditText(edit);
    SetFocus(panel->hwnd());
  }
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMaxLevel], 1.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kMinLevel], -49.0);
  EXPECT_EQ(panel->displaySettings().levels[quelmar::kAlarmLevel], 1.0);
  // 0.5 plus a step of 0.01 need not be the same double as the literal 0.51, so a few units in the
  // last place are allowed.
  EXPECT_DOUBLE_EQ(effect->windowLength(), 0.51);
  EXPECT_EQ(effect->clipMaxCount(), 100);
}

// Focus from code keeps the capture, which brings the wheel to the edit wherever the
// pointer is.
TEST_F(PanelEventsTest, WithTheCaptureTheWheelStepsTheEditFromAnywhereOnThePanel) {
  SetFocus(WindowOf(panel->maxLevelEdit()));
  ASSERT_EQ(GetCapture(), WindowOf(panel->maxLevelEdit()));
  // The pointer is over the panel's background, away from the edit. One notch down takes the level
  // from its default 0.0 to -1.0.
  quelmar_test::TurnWheelAt(panel->hwnd(), 200, 380, -WHEEL_DELTA);
  EXPECT_TRUE(
      PumpUntil([&] { return panel->displaySettings().levels[quelmar::kMaxLevel] == -1.0; }));
  EXPECT_EQ(EditText(panel->maxLevelEdit()), "-1.0");
}

// ---------------------------------------------------------------------------------
// Text lines.

TEST_F(PanelEventsTest, ARowLabelTogglesBetweenLevelAndHeldMaximumUnlessTheStyleIsOff) {
  struct Case {
    const char* name;
    TextSlot DialogVORK::*label;
    void (DialogVORK::*apply)(int32_t, bool);
    // label, apply and flag must belong to the same row, peak or RMS; a mixed case would watch a
    // flag that its clicks do not change.
    int32_t DialogVORK::*flag;
    int32_t style;
    const char* texts[3];  // after each of three clicks
  };
  const Case cases[] = {
      {"peak, OFF",
       &DialogVORK::peakRowLabel,
       &DialogVORK::ApplyPeakMaxStyle,
       &DialogVORK::showMaxPeak,
       quelmar::kMaxOff,
       {"Peak", "Peak", "Peak"}},
      {"peak, Hold",
       &DialogVORK::peakRowLabel,
       &DialogVORK::ApplyPeakMaxStyle,
       &DialogVORK::showMaxPeak,
       quelmar::kMaxHold,
       {"Max.Peak", "Peak", "Max.Peak"}},
      {"peak, Fall",
       &DialogVORK::peakRowLabel,
       &DialogVORK::ApplyPeakMaxStyle,
       &DialogVORK::showMaxPeak,
       quelmar::kMaxFall,
       {"Max.Peak", "Peak", "Max.Peak"}},
      {"RMS, OFF",
       &DialogVORK::rmsRowLabel,
       &DialogVORK::ApplyRmsMaxStyle,
       &DialogVORK::showMaxRms,
       quelmar::kMaxOff,
       {"RMS", "RMS", "RMS"}},
      {"RMS, Hold",
       &DialogVORK::rmsRowLabel,
       &DialogVORK::ApplyRmsMaxStyle,
       &DialogVORK::showMaxRms,
       quelmar::kMaxHold,
       {"Max.RMS", "RMS", "Max.RMS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Through OFF, which puts back the label and the flag.
    (panel->*c.apply)(quelmar::kMaxOff, true);
    (panel->*c.apply)(c.style, true);
    // With a style on, the first click shows the maximum, the second goes back to the level and
    // the third shows the maximum again, so a switch that worked in one direction only would fail.
    for (const char* text : c.texts) {
      // ClickLine waits for the line to get the focus, which would be true at once if the line
      // still had it from the click before.
      SetFocus(panel->hwnd());
      ASSERT_TRUE(ClickLine(panel->*c.label));
      EXPECT_EQ(TextOf(panel->*c.label), text);
      // rfind from position 0 can match at the start of the text only, so this asks whether the
      // label begins with "Max."; the flag and the label have to agree after each click.
      EXPECT_EQ(panel->*c.flag, TextOf(panel->*c.label).rfind("Max.", 0) == 0 ? 1 : 0);
    }
  }
}

TEST_F(PanelEventsTest, AReadoutRestartsBothBarsMaximaOnlyWhileRunning) {
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  panel->ApplyRmsMaxStyle(quelmar::kMaxHold, false);
  effect->Start();
  // One peak and one RMS readout, on different channels: each is expected to restart both kinds of
  // maximum on both bars, not just its own.
  const TextSlot* readouts[] = {&panel->peakReadout[0], &panel->rmsReadout[1]};
  for (const TextSlot* readout : readouts) {
    quelmar_test::ProcessSine(*effect, -20.0, 50);
    panel->RefreshMeters();
    for (const quelmar::MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      ASSERT_GT(bar->peakMax(), -20.0);
    }
    SetFocus(panel->hwnd());
    ASSERT_TRUE(ClickLine(*readout));
    for (const quelmar::MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
      // A restarted maximum is the bar's floor level minus one, a value below the bar's own range.
      EXPECT_EQ(bar->peakMax(), bar->floorLevel - 1.0);
      EXPECT_EQ(bar->rmsMax(), bar->floorLevel - 1.0);
    }
  }
  quelmar_test::ProcessSine(*effect, -20.0, 50);
  panel->RefreshMeters();
  // From here on the meter is stopped with fresh maxima held, and the same two clicks must leave
  // them alone.
  effect->Stop();
  const double held = panel->bar(1)->rmsMax();
  ASSERT_GT(held, -30.0);
  const std::string before = Snapshot();
  for (const TextSlot* readout : readouts) {
    SetFocus(panel->hwnd());
    ASSERT_TRUE(ClickLine(*readout));
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PanelEventsTest, AClipReadoutClearsBothChannelsCounters) {
  for (const bool running : {false, true}) {
    for (int channel = 0; channel < 2; ++channel) {
      SCOPED_TRACE(testing::Message()
                   << (running ? "running" : "stopped") << ", channel " << channel);
      if (running) effect->Start();
      effect->levels().clip[0].count.store(5);
      effect->levels().clip[1].count.store(9);
      panel->RefreshMeters();
      // The refresh has to bring the count to the readout first; otherwise the "0" expected after
      // the click could simply be the one from the start.
      ASSERT_EQ(TextOf(panel->clipReadout[1]), "9");
      SetFocus(panel->hwnd());
      ASSERT_TRUE(ClickLine(panel->clipReadout[channel]));
      EXPECT_EQ(effect->levels().GetClipCount(0), 0);
      EXPECT_EQ(effect->levels().GetClipCount(1), 0);
      // Stopped, the readouts show it at once; running, the next refresh does.
      if (!running) {
        EXPECT_EQ(TextOf(panel->clipReadout[0]), "0");
        EXPECT_EQ(TextOf(panel->clipReadout[1]), "0");
      }
      if (running) effect->Stop();
    }
  }
}

TEST_F(PanelEventsTest, ACaptionOrHeaderClickChangesNothingButTheFocus) {
  // Styles that are on, and a clip count other than 0, give a stray toggle or reset something to
  // change; with the defaults it could go unnoticed.
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, true);
  panel->ApplyRmsMaxStyle(quelmar::kMaxFall, true);
  effect->levels().clip[0].count.store(4);
  const std::string before = Snapshot();
  for (const TextSlot* line :
       {&panel->typeLabel, &panel->winLengthLabel, &panel->maxLevelLabel, &panel->peakHeader,
        &panel->rmsHeader, &panel->riseLabel, &panel->clipRowLabel}) {
    SCOPED_TRACE(TextOf(*line));
    SetFocus(panel->hwnd());
    ASSERT_TRUE(ClickLine(*line));
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---------------------------------------------------------------------------------
// Combos.

TEST_F(PanelEventsTest, PickingKTwentyInTheTypeComboAppliesItOnce) {
  const HWND combo = panel->typeCombo.control;
  // Picks an item as a user does: opens the list with a click, asks the combo for its list window
  // and clicks the middle of the item there. An ASSERT_ in here leaves the lambda only, so the
  // checks after the call still run.
  auto pick = [&](int item) {
    Click(panel->typeCombo);
    ASSERT_TRUE(PumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    COMBOBOXINFO info = {};
    // GetComboBoxInfo fails unless the size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    RECT itemRect = {};
    ASSERT_NE(SendMessageA(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(item),
                           reinterpret_cast<LPARAM>(&itemRect)),
              LB_ERR);
    // The item's rectangle is in the list window's own client coordinates, so the click is aimed
    // at the list and not at the panel.
    ClickAt(info.hwndList, (itemRect.left + itemRect.right) / 2,
            (itemRect.top + itemRect.bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    PumpMessages();
  };

  pick(1);
  EXPECT_EQ(panel->displaySettings().meterType, quelmar::kMeterK20);
  EXPECT_EQ(panel->displayOffset, 20.0);
  EXPECT_EQ(panel->scale->minDb, -24.0);
  EXPECT_EQ(panel->scale->maxDb, 20.0);
  for (const quelmar::MeterBar* bar : {panel->bar(0), panel->bar(1)}) {
    // The zones span 20 down to -24, 44 in all, over a bar of 300 pixels: 16 / 44 * 300 is about
    // 109, 4 / 44 * 300 about 27 and 24 / 44 * 300 about 164, and the three heights add up to the
    // full 300.
    const double levels[4] = {20.0, 4.0, 0.0, -24.0};
    const int32_t heights[3] = {109, 27, 164};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->zones[i].level, levels[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->zones[i].height, heights[i]);
  }
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);

  // The stored item again, picked and as the notification alone: a mark that only an
  // application of the type would overwrite stays.
  panel->bar(0)->zones[0].height = 1;
  pick(1);
  // The notification is also sent by itself, so the result does not depend on whether the combo
  // reports a pick of the item it already shows.
  SendMessageA(panel->hwnd(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(panel->bar(0)->zones[0].height, 1);
  EXPECT_EQ(panel->displaySettings().meterType, quelmar::kMeterK20);
}

TEST_F(PanelEventsTest, EachComboAppliesItsOwnSetting) {
  struct Case {
    quelmar::ComboSlot DialogVORK::*combo;
    int item;
    int32_t quelmar::DisplaySettings::*setting;
  };
  const Case cases[] = {{&DialogVORK::maxPeakCombo, 2, &quelmar::DisplaySettings::maxStylePeak},
                        {&DialogVORK::maxRmsCombo, 1, &quelmar::DisplaySettings::maxStyleRms},
                        {&DialogVORK::viewCombo, 0, &quelmar::DisplaySettings::view},
                        {&DialogVORK::typeCombo, 3, &quelmar::DisplaySettings::meterType}};
  for (const Case& c : cases) {
    const HWND combo = WindowOf(panel->*c.combo);
    SetFocus(combo);
    ASSERT_EQ(GetFocus(), combo);
    // The keyboard picks too: each Down selects the next item at once.
    const int now = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    for (int i = now; i < c.item; ++i) PressKey(VK_DOWN);
    // Items passed on the way are selected too: the view goes from 2 through 1 to 0, and only the
    // setting for the last one is waited for.
    for (int i = now; i > c.item; --i) PressKey(VK_UP);
    EXPECT_TRUE(PumpUntil([&] { return panel->displaySettings().*c.setting == c.item; }))
        << "item " << c.item << ", setting " << panel->displaySettings().*c.setting;
  }
  EXPECT_EQ(panel->bar(0)->peakHold.style, quelmar::kMaxFall);
  EXPECT_EQ(panel->bar(1)->rmsHold.style, quelmar::kMaxHold);
  EXPECT_FALSE(panel->bar(0)->showRms);
  // The last row picked K-12, which shifts the shown levels by 12.
  EXPECT_EQ(panel->displayOffset, 12.0);
}

// ---------------------------------------------------------------------------------
// Senders that are none of the panel's controls.

TEST_F(PanelEventsTest, NotificationsFromOtherWindowsAreIgnored) {
  // A combo, an edit and a text line of the panel's own kinds, but not the panel's.
  const HWND combo = CreateWindowExA(0, "COMBOBOX", nullptr, WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50,
                                     80, panel->hwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  for (const char* item : {"a", "b", "c", "d"}) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // The items carry data 1 and item 2 gets selected, so a panel that took this combo for one of
  // its own would find a usable choice in it.
  for (int i = 0; i < 4; ++i) SendMessageA(combo, CB_SETITEMDATA, i, 1);
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  quelmar::NumberEdit* edit =
      quelmar::NumberEdit::Create("%.1f", panel->hwnd(), 0, 0, 50, 20, nullptr);
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit->hwnd, "-30");
  quelmar::TextLineWndGDIP line(panel->hwnd(), 10, 0, 0, 20, 14, 0xFF000000, "x",
                                Gdiplus::StringAlignmentCenter, 0xFFFFFFFF);
  panel->ApplyPeakMaxStyle(quelmar::kMaxHold, false);
  effect->levels().clip[0].count.store(4);
  const std::string before = Snapshot();

  const HWND panelWindow = panel->hwnd();
  auto command = [&](WORD code, WORD low, HWND from) {
    return SendMessageA(panelWindow, WM_COMMAND, MAKEWPARAM(low, code),
                        reinterpret_cast<LPARAM>(from));
  };
  // The focus is put on the foreign edit because an accepted Enter would move it to the panel,
  // which the check after the loop would notice.
  SetFocus(edit->hwnd);
  for (const HWND stranger : {combo, edit->hwnd, line.hwnd(), panelWindow, HWND{nullptr}}) {
    command(CBN_SELCHANGE, 0, stranger);
    command(quelmar::NOTIFY_EDIT_KEYDOWN, VK_RETURN, stranger);
    command(quelmar::NOTIFY_EDIT_FOCUS_LOST, 0, stranger);
    for (const UINT message : {quelmar::MSG_EDIT_WHEEL, quelmar::MSG_TEXT_CLICKED}) {
      // A wheel turn's distance travels in the high word, so this is one notch up.
      EXPECT_EQ(SendMessageA(panelWindow, message, static_cast<WPARAM>(WHEEL_DELTA << 16),
                             reinterpret_cast<LPARAM>(stranger)),
                0);
    }
  }
  // The panel's own row label, with a message the panel does not handle.
  EXPECT_EQ(SendMessageA(panelWindow, quelmar::MSG_TEXT_DBLCLICKED, 0,
                         reinterpret_cast<LPARAM>(WindowOf(panel->peakRowLabel))),
            0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(GetFocus(), edit->hwnd);  // no Enter from a stranger moves the focus
  SetFocus(panelWindow);
  quelmar::NumberEdit::Destroy(edit);
  DestroyWindow(combo);
}

// ---------------------------------------------------------------------------------
// A bar's fall redraw, and the caption's double click.

TEST_F(PanelEventsTest, ABarRedrawUpdatesThePeakAndRmsReadoutsButNotTheClipReadouts) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t showMaxPeak;
    int32_t showMaxRms;
    const char* peak[2];
    const char* rms[2];
  };
  // Current levels get the display offset: with K-20, -10 + 20 is shown as "10.0". Held maxima are
  // in display units already, so -8 is shown as it is. The held values far below the scale, -95
  // and -200, appear as "---".
  const Case cases[] = {
      {"held peaks, Custom", quelmar::kMeterCustom, 1, 0, {"-5.0", "---"}, {"-20.0", "-21.0"}},
      {"held RMS, K-20", quelmar::kMeterK20, 0, 1, {"10.0", "9.0"}, {"-8.0", "---"}},
      {"levels only, K-20", quelmar::kMeterK20, 0, 0, {"10.0", "9.0"}, {"0.0", "-1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel->ApplyMeterType(c.type, false);
    panel->showMaxPeak = c.showMaxPeak;
    panel->showMaxRms = c.showMaxRms;
    // Held maxima as a fall leaves them (in display units), and current levels.
    panel->bar(0)->peakHold.max = -5.0;
    panel->bar(1)->peakHold.max = -95.0;
    panel->bar(0)->rmsHold.max = -8.0;
    panel->bar(1)->rmsHold.max = -200.0;
    effect->levels().Publish(0, -10.0, -20.0);
    effect->levels().Publish(1, -11.0, -21.0);
    // Marks that match no real count: the redraw must leave them standing.
    panel->clipReadout[0].control->SetText(quelmar::Repaint::kNow, "7");
    panel->clipReadout[1].control->SetText(quelmar::Repaint::kNow, "8");
    // The question mark tells when the posted message has been handled, since the redraw replaces
    // it with a value.
    panel->peakReadout[0].control->SetText(quelmar::Repaint::kNow, "?");
    PostMessageA(panel->hwnd(), quelmar::MSG_BAR_REDRAWN, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return TextOf(panel->peakReadout[0]) != "?"; }));
    EXPECT_EQ(TextOf(panel->peakReadout[0]), c.peak[0]);
    EXPECT_EQ(TextOf(panel->peakReadout[1]), c.peak[1]);
    EXPECT_EQ(TextOf(panel->rmsReadout[0]), c.rms[0]);
    EXPECT_EQ(TextOf(panel->rmsReadout[1]), c.rms[1]);
    EXPECT_EQ(TextOf(panel->clipReadout[0]), "7");
    EXPECT_EQ(TextOf(panel->clipReadout[1]), "8");
  }
}

TEST_F(PanelEventsTest, ADoubleClickOnTheCaptionNotesWhetherTheClientAreaHasHeight) {
  const HWND window = panel->hwnd();
  RECT frame;
  RECT client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // A client rectangle starts at 0, so its bottom is also its height.
  const int chrome = height - client.bottom;  // caption and borders
  struct Case {
    const char* name;
    int windowHeight;
    int32_t before;
    int32_t collapsed;
  };
  // A window just as high as its chrome has a client area of height 0. The flag starts as the
  // opposite of what is expected, so the double click has to change it in both rows.
  const Case cases[] = {{"rolled up", chrome, 0, 1}, {"full height", height, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(window, nullptr, 0, 0, width, c.windowHeight, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
    ASSERT_EQ(client.bottom <= 0, c.collapsed == 1);
    panel->collapsed = c.before;
    // Half the caption's height above the client area.
    quelmar_test::DoubleClickAt(window, width / 2, -chrome / 2);
    EXPECT_TRUE(PumpUntil([&] { return panel->collapsed == c.collapsed; }));
  }
}

}  // namespace
