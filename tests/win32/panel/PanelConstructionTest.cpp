// What the panel shows right after construction: every child's class, place and text,
// the combo items and selections, the edits' values, and where the text lines put
// their text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panel/PanelFixture.h"
#include "support/WindowTestSupport.h"

namespace {

using quelmar::DialogVORK;
using quelmar_test::EditOf;
using quelmar_test::PanelTest;
using quelmar_test::TextOf;

// The tables hold places relative to the panel's client area, while GetWindowRect answers in
// screen coordinates, so the rectangle is mapped from the screen (the null source window) to the
// panel before it is compared.
RECT ClientRectOf(HWND child, HWND panel) {
  RECT r = {};
  GetWindowRect(child, &r);
  // The count of 2 makes the call treat the RECT as its two corner points. With 1, only left and
  // top would be converted, and the width and height would come out wrong.
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A name longer than 63 characters is cut to fit the buffer. A failed call leaves the buffer
// zeroed, so the result is then an empty string, which matches no expected class.
std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

enum class Align { kCaption, kCentred };
// A row names its slot by a pointer to member, so the table can be built before there is a panel
// and applied to the one each test makes.
struct TextCase {
  const char* name;
  quelmar::TextSlot DialogVORK::*slot;
  int channel;  // -1 for a single slot
  const char* text;
  int x, y, w, h;
  Align align;
};

const TextCase kTexts[] = {
    {"typeLabel", &DialogVORK::typeLabel, -1, "Type", 125, 18, 56, 14, Align::kCaption},
    {"viewLabel", &DialogVORK::viewLabel, -1, "View", 125, 45, 56, 14, Align::kCaption},
    {"maxStyleLabel", &DialogVORK::maxStyleLabel, -1, "Max Style", 115, 271, 56, 14,
     Align::kCaption},
    {"maxLevelLabel", &DialogVORK::maxLevelLabel, -1, "Max Level", 115, 137, 117, 14,
     Align::kCaption},
    {"alarmLevelLabel", &DialogVORK::alarmLevelLabel, -1, "Alarm Level", 115, 162, 117, 14,
     Align::kCaption},
    {"warningLevelLabel", &DialogVORK::warningLevelLabel, -1, "Warning Level", 115, 187, 117, 14,
     Align::kCaption},
    {"minLevelLabel", &DialogVORK::minLevelLabel, -1, "Min Level", 115, 212, 117, 14,
     Align::kCaption},
    {"winLengthLabel", &DialogVORK::winLengthLabel, -1, "Win Length [s]", 115, 72, 117, 14,
     Align::kCaption},
    {"riseLabel", &DialogVORK::riseLabel, -1, "Rise", 115, 298, 56, 14, Align::kCaption},
    {"fallLabel", &DialogVORK::fallLabel, -1, "Fall", 115, 323, 56, 14, Align::kCaption},
    {"levelLabel", &DialogVORK::levelLabel, -1, "Level", 237, 117, 56, 14, Align::kCentred},
    {"peakHeader", &DialogVORK::peakHeader, -1, "Peak", 176, 248, 56, 14, Align::kCentred},
    {"rmsHeader", &DialogVORK::rmsHeader, -1, "RMS", 237, 248, 56, 14, Align::kCentred},
    {"clipCountLabel", &DialogVORK::clipCountLabel, -1, "Clip Max Count", 115, 97, 117, 14,
     Align::kCaption},
    {"peakRowLabel", &DialogVORK::peakRowLabel, -1, "Peak", 34, 350, 52, 14, Align::kCentred},
    {"rmsRowLabel", &DialogVORK::rmsRowLabel, -1, "RMS", 34, 370, 52, 14, Align::kCentred},
    {"clipRowLabel", &DialogVORK::clipRowLabel, -1, "Clip", 42, 15, 36, 14, Align::kCentred},
};

// The readouts live in arrays of two, so the pointer is to the whole array and channel picks the
// element. Height and alignment are not in the row because the loop passes 14 and centred for all
// of them.
struct ReadoutCase {
  const char* name;
  quelmar::TextSlot (DialogVORK::*slots)[2];
  int channel;
  const char* text;
  int x, y, w;
};
const ReadoutCase kReadouts[] = {
    {"peakReadout 0", &DialogVORK::peakReadout, 0, "0.0", 0, 350, 34},
    {"peakReadout 1", &DialogVORK::peakReadout, 1, "0.0", 86, 350, 34},
    {"rmsReadout 0", &DialogVORK::rmsReadout, 0, "0.0", 0, 370, 34},
    {"rmsReadout 1", &DialogVORK::rmsReadout, 1, "0.0", 86, 370, 34},
    {"clipReadout 0", &DialogVORK::clipReadout, 0, "0", 2, 15, 40},
    {"clipReadout 1", &DialogVORK::clipReadout, 1, "0", 77, 15, 40},
};

// Where a text line's text was drawn in its own back buffer.
quelmar_test::InkBox InkOf(const quelmar::TextLineWndGDIP& line, int w, int h) {
  // The panel is still hidden in these tests, so the text is looked for in the line's memory DC
  // and not on the screen.
  return quelmar_test::InkIn(line.memDc(), RECT{0, 0, w, h}, quelmar_test::kPanelBack);
}

// An ASSERT_ in this helper returns from the helper alone, so one bad line is reported and the
// caller's loop goes on with the next row. The trace adds the row's name to its failures.
void ExpectTextLine(const DialogVORK& panel, const quelmar::TextSlot& slot, const char* name,
                    const char* text, int x, int y, int w, int h, Align align) {
  SCOPED_TRACE(name);
  ASSERT_NE(slot.control, nullptr);
  const HWND window = slot.control->hwnd();
  EXPECT_EQ(ClassOf(window), "UJ_TEXTLINEFX_Quelmare");
  EXPECT_EQ(GetParent(window), panel.hwnd());
  const RECT r = ClientRectOf(window, panel.hwnd());
  EXPECT_EQ(r.left, x);
  EXPECT_EQ(r.top, y);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  EXPECT_STREQ(slot.control->text(), text);
  EXPECT_EQ(slot.control->textRenderingHint, Gdiplus::TextRenderingHintAntiAlias);
  const quelmar_test::InkBox ink = InkOf(*slot.control, w, h);
  ASSERT_FALSE(ink.empty());
  if (align == Align::kCaption) {
    // Far-aligned on the right edge: the text ends there, whatever its length.
    EXPECT_GE(ink.right, w - 4);
    EXPECT_LT(ink.left, w - 6);
  } else {
    // For a readout 34 wide the middle of the ink must lie between 14.5 and 19.5. The slack allows
    // for glyphs whose ink is not symmetrical.
    EXPECT_NEAR(ink.middle(), w / 2, 2.5);
  }
}

TEST_F(PanelTest, EveryTextLineHasItsClassPlaceTextAndAlignment) {
  for (const TextCase& c : kTexts) {
    ExpectTextLine(*panel, panel->*c.slot, c.name, c.text, c.x, c.y, c.w, c.h, c.align);
  }
  for (const ReadoutCase& c : kReadouts) {
    ExpectTextLine(*panel, (panel->*c.slots)[c.channel], c.name, c.text, c.x, c.y, c.w, 14,
                   Align::kCentred);
  }
  // That is 17 rows in kTexts and 6 in kReadouts. A text line added to the panel needs a row in
  // one of the tables as well as a new count here.
  EXPECT_EQ(quelmar::TextLineWndGDIP::lineCount(), 23);
}

// Edits are reached through an accessor, so slot is a pointer to a member function and has to be
// called, unlike the data members in the text tables.
struct EditCase {
  const char* name;
  EditOf slot;
  const char* format;
  const char* text;
  int x, y;
};
const EditCase kEdits[] = {
    {"maxLevelEdit", &DialogVORK::maxLevelEdit, "%.1f", "0.0", 237, 134},
    {"alarmLevelEdit", &DialogVORK::alarmLevelEdit, "%.1f", "-6.0", 237, 159},
    {"warningLevelEdit", &DialogVORK::warningLevelEdit, "%.1f", "-12.0", 237, 184},
    {"minLevelEdit", &DialogVORK::minLevelEdit, "%.1f", "-48.0", 237, 209},
    {"winLengthEdit", &DialogVORK::winLengthEdit, "%.3f", "0.023", 237, 69},
    {"peakRiseEdit", &DialogVORK::peakRiseEdit, "%.2f", "0.00", 176, 295},
    {"peakFallEdit", &DialogVORK::peakFallEdit, "%.2f", "0.86", 176, 320},
    {"rmsRiseEdit", &DialogVORK::rmsRiseEdit, "%.2f", "0.86", 237, 295},
    {"rmsFallEdit", &DialogVORK::rmsFallEdit, "%.2f", "0.86", 237, 320},
    {"clipCountEdit", &DialogVORK::clipCountEdit, "%.0f", "3", 237, 94},
};

TEST_F(PanelTest, EveryEditHasItsPlaceFormatFontAndValue) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    const quelmar::EditSlot& slot = (panel->*c.slot)();
    ASSERT_NE(slot.control, nullptr);
    const HWND window = slot.control->hwnd;
    EXPECT_STRCASEEQ(ClassOf(window).c_str(), "Edit");
    EXPECT_EQ(GetParent(window), panel->hwnd());
    const RECT r = ClientRectOf(window, panel->hwnd());
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, 56);
    EXPECT_EQ(r.bottom - r.top, 20);
    EXPECT_STREQ(slot.control->format, c.format);
    EXPECT_EQ(TextOf(window), c.text);
    // The handles are compared, so a second font with the same properties would fail too.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), panel->controlFont);
    EXPECT_TRUE(IsWindowEnabled(window));
  }
}

struct ComboCase {
  const char* name;
  quelmar::ComboSlot DialogVORK::*slot;
  std::vector<std::string> items;
  int selected;
  // listHeight is the height given at creation, not an expected window size; only the differences
  // between combos are checked against it.
  int x, y, w, listHeight;
};

TEST_F(PanelTest, EveryComboHasItsPlaceItemsItemDataAndSelection) {
  const std::vector<std::string> styles = {"OFF", "Hold", "Fall"};
  const ComboCase combos[] = {
      {"typeCombo",
       &DialogVORK::typeCombo,
       {"Custom", "K-20/RMS", "K-14/RMS", "K-12/RMS"},
       0,
       186,
       15,
       107,
       100},
      {"viewCombo", &DialogVORK::viewCombo, {"Peak", "RMS", "Peak and RMS"}, 2, 182, 42, 111, 80},
      {"maxPeakCombo", &DialogVORK::maxPeakCombo, styles, 0, 176, 268, 56, 80},
      {"maxRmsCombo", &DialogVORK::maxRmsCombo, styles, 0, 237, 268, 56, 80},
  };
  std::vector<int> droppedHeights;
  for (const ComboCase& c : combos) {
    SCOPED_TRACE(c.name);
    const HWND combo = (panel->*c.slot).control;
    ASSERT_NE(combo, nullptr);
    EXPECT_STRCASEEQ(ClassOf(combo).c_str(), "ComboBox");
    EXPECT_EQ(GetParent(combo), panel->hwnd());
    const LONG style = GetWindowLongA(combo, GWL_STYLE);
    // The two low bits hold the combo's kind as a number (1 simple, 2 drop-down, 3 drop-down
    // list), so they are compared as a whole. Testing them for non-zero would accept all three
    // kinds.
    EXPECT_EQ(style & 0x3, CBS_DROPDOWNLIST);
    // The style bit is read because IsWindowVisible is false for a child as long as the panel
    // itself is hidden.
    EXPECT_NE(style & WS_VISIBLE, 0);
    EXPECT_EQ(GetWindowLongPtrA(combo, GWLP_ID), 0);
    const RECT r = ClientRectOf(combo, panel->hwnd());
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.w);
    // The height given at creation includes the dropped-down list; how much of it the
    // list gets is the system's own arithmetic, the same for every combo.
    RECT dropped = {};
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    droppedHeights.push_back(dropped.bottom - dropped.top);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      char text[64] = {};
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      EXPECT_EQ(text, c.items[i]);
      // Item data is 0 in a new item, so from the second item on a match proves that the data was
      // set.
      EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, i, 0), static_cast<LRESULT>(i));
    }
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0)), panel->controlFont);
  }
  ASSERT_EQ(droppedHeights.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Combo 1, created 80 high, is the base: the type combo, created 100 high, must drop 20 pixels
    // further, and the other two exactly as far.
    EXPECT_EQ(droppedHeights[i] - droppedHeights[1], combos[i].listHeight - combos[1].listHeight)
        << combos[i].name;
  }
}

TEST_F(PanelTest, ThePanelIsAHiddenPopupOfTheRequestedSizeWithThirtySevenChildren) {
  const HWND window = panel->hwnd();
  EXPECT_EQ(static_cast<HWND>(effect->GetWindow()), window);
  EXPECT_FALSE(IsWindowVisible(window));
  RECT r = {};
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 314);
  EXPECT_EQ(r.bottom - r.top, 420);
  int children = 0;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ++children;
  }
  // 4 combos, 10 edits, 23 text lines; the combos' own list windows are not children.
  EXPECT_EQ(children, 37);

  LOGFONTA font = {};
  ASSERT_NE(panel->controlFont, nullptr);
  ASSERT_EQ(GetObjectA(panel->controlFont, sizeof font, &font), static_cast<int>(sizeof font));
  // A positive lfHeight asks for the height of the character cell; a negative one would ask for
  // that of the characters without their internal leading.
  EXPECT_EQ(font.lfHeight, 14);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
  EXPECT_STREQ(font.lfFaceName, "Palatino");
}

// This test makes its own host window, so it does without the fixture. The host is declared before
// the effect and is therefore destroyed after it, which keeps the owner alive as long as the
// panel.
TEST(PanelOwnerTest, ThePanelIsOwnedByTheHostsWindow) {
  quelmar_test::RecordingParent host;
  quelmar_test::EffectPtr effect = quelmar_test::MakeEffect(host.hwnd());
  ASSERT_NE(effect, nullptr);
  const HWND window = static_cast<HWND>(effect->GetWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), host.hwnd());
}

TEST_F(PanelTest, TheSettingsStartAtTheirDefaultsAndTheLayoutIsFilledIn) {
  EXPECT_EQ(panel->displaySettings().meterType, 0);
  EXPECT_EQ(panel->displaySettings().view, 2);
  EXPECT_EQ(panel->displaySettings().maxStylePeak, 0);
  EXPECT_EQ(panel->displaySettings().maxStyleRms, 0);
  EXPECT_EQ(panel->displayOffset, 0.0);
  EXPECT_EQ(panel->effect, effect.get());
  ASSERT_NE(panel->bar(0), nullptr);
  ASSERT_NE(panel->bar(1), nullptr);
  ASSERT_NE(panel->scale, nullptr);
  // Each bar is 15 wide, so they cover 15 to 30 and 90 to 105. The scale's ticks at 32 and 85 and
  // its labels at 60 fall into the gap between them.
  const int expectedX[2] = {15, 90};
  for (int c = 0; c < 2; ++c) {
    const quelmar::MeterBar& bar = *panel->bar(c);
    EXPECT_EQ(bar.x, expectedX[c]);
    EXPECT_EQ(bar.y, 40);
    EXPECT_EQ(bar.width, 15);
    EXPECT_EQ(bar.height, 300);
    EXPECT_EQ(bar.timerBase, c);
    EXPECT_EQ(bar.hwnd, panel->hwnd());
    EXPECT_EQ(bar.targetDc, panel->memDc());
  }
  const quelmar::DbScale& scale = *panel->scale;
  EXPECT_EQ(scale.rightTickX, 85);
  EXPECT_EQ(scale.leftTickX, 32);
  EXPECT_EQ(scale.labelX, 60);
  EXPECT_EQ(scale.maxDb, 0.0);
  // The scale's ends agree with the values that the max and min level edits start with, 0.0 and
  // -48.0.
  EXPECT_EQ(scale.minDb, -48.0);
}

}  // namespace
