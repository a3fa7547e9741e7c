// Every text the panel can show fits the place it is drawn in, measured in the ink that
// the fonts the panel ends up with put down on this machine: a text line's in the panel
// font (whatever face stands in for Palatino), a combo item's in the font the combo
// draws with, left of its drop-down button.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panel/PanelFixture.h"
#include "support/Canvas.h"
#include "support/WindowTestSupport.h"

namespace {

using quelmar::DialogVORK;
using quelmar::TextLineWndGDIP;
using quelmar_test::Canvas;
using quelmar_test::InkBox;
using quelmar_test::PanelTest;

// Pixels a probe has beyond its slot on either side and below.
constexpr int kRoom = 100;

// Where text falls relative to the slot of line, drawn by a line made like it (anchor,
// alignment, font, colours, rendering hint) but with room all round, so that ink the
// slot would cut off is drawn and seen.
InkBox LineInk(const DialogVORK& panel, const TextLineWndGDIP& line, bool caption,
               const std::string& text, int width, int height) {
  const int textX = (caption ? width : width / 2) + kRoom;
  const int probeWidth = width + 2 * kRoom;
  const int probeHeight = height + kRoom;
  TextLineWndGDIP probe(
      panel.hwnd(), textX, 0, 0, probeWidth, probeHeight, panel.backArgb, text.c_str(),
      caption ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentCenter, panel.textArgb);
  probe.textRenderingHint = line.textRenderingHint;
  probe.Draw(quelmar::Repaint::kLater);
  InkBox ink = quelmar_test::InkIn(probe.memDc(), RECT{0, 0, probeWidth, probeHeight},
                                   quelmar_test::kPanelBack);
  ink.left -= kRoom;
  ink.right -= kRoom;
  return ink;
}

// The ink of text in font, relative to the point GDI draws it from.
InkBox GdiInk(HFONT font, const std::string& text) {
  Canvas canvas(400, 80);
  const RECT all = canvas.all();
  FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(0, 0, 0));
  TextOutA(canvas.dc(), kRoom, 20, text.c_str(), static_cast<int>(text.size()));
  SelectObject(canvas.dc(), old);
  InkBox ink = quelmar_test::InkIn(canvas.dc(), all, RGB(255, 255, 255));
  ink.left -= kRoom;
  ink.right -= kRoom;
  return ink;
}

// The ink of the selected item as the combo itself draws it into its item area.
InkBox ComboDrawnInk(HWND combo, const RECT& item) {
  RECT client = {};
  GetClientRect(combo, &client);
  Canvas canvas(client.right, client.bottom);
  SendMessageA(combo, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  // The item area's corner inside its frame shows the area's own colour.
  const COLORREF back = quelmar_test::PixelAt(canvas.dc(), item.left + 1, item.bottom - 2);
  RECT inside = item;
  InflateRect(&inside, -1, -1);
  return quelmar_test::InkIn(canvas.dc(), inside, back);
}

struct Measured {
  std::string what;
  int ink;   // width of the ink, pixels
  int room;  // width it has: the slot's, or from where a combo starts it to the button
};

TEST_F(PanelTest, EveryTextFitsItsSlotInTheFontItIsDrawnWith) {
  struct LineCase {
    const char* name;
    const quelmar::TextSlot* slot;
    bool caption;
    std::vector<std::string> others;  // texts it shows besides the one it starts with
  };
  // The level readouts' widest texts: the 32-bit range's floor, a K scale above its
  // reference, and below the floor.
  const std::vector<std::string> levels = {"-90.3", "-186.6", "20.0", "---"};
  const std::vector<LineCase> lines = {
      {"typeLabel", &panel->typeLabel, true, {}},
      {"viewLabel", &panel->viewLabel, true, {}},
      {"winLengthLabel", &panel->winLengthLabel, true, {}},
      {"clipCountLabel", &panel->clipCountLabel, true, {}},
      {"levelLabel", &panel->levelLabel, false, {}},
      {"maxLevelLabel", &panel->maxLevelLabel, true, {}},
      {"alarmLevelLabel", &panel->alarmLevelLabel, true, {}},
      {"warningLevelLabel", &panel->warningLevelLabel, true, {}},
      {"minLevelLabel", &panel->minLevelLabel, true, {}},
      {"peakHeader", &panel->peakHeader, false, {}},
      {"rmsHeader", &panel->rmsHeader, false, {}},
      {"maxStyleLabel", &panel->maxStyleLabel, true, {}},
      {"riseLabel", &panel->riseLabel, true, {}},
      {"fallLabel", &panel->fallLabel, true, {}},
      {"clipRowLabel", &panel->clipRowLabel, false, {}},
      // A click on the label switches the row to the held maxima.
      {"peakRowLabel", &panel->peakRowLabel, false, {"Max.Peak"}},
      {"rmsRowLabel", &panel->rmsRowLabel, false, {"Max.RMS"}},
      {"peakReadout 0", &panel->peakReadout[0], false, levels},
      {"rmsReadout 0", &panel->rmsReadout[0], false, levels},
      {"clipReadout 0", &panel->clipReadout[0], false, {"99999"}},
      {"peakReadout 1", &panel->peakReadout[1], false, levels},
      {"rmsReadout 1", &panel->rmsReadout[1], false, levels},
      {"clipReadout 1", &panel->clipReadout[1], false, {"99999"}},
  };
  std::vector<Measured> table;
  for (const LineCase& c : lines) {
    ASSERT_NE(c.slot->control, nullptr) << c.name;
    const TextLineWndGDIP& line = *c.slot->control;
    // The slot is the line's own window, as the panel placed it.
    RECT client = {};
    GetClientRect(line.hwnd(), &client);
    std::vector<std::string> texts = {line.text()};
    texts.insert(texts.end(), c.others.begin(), c.others.end());
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(c.name) + " \"" + text + "\"");
      const InkBox ink = LineInk(*panel, line, c.caption, text, client.right, client.bottom);
      ASSERT_FALSE(ink.empty());
      table.push_back(
          {std::string(c.name) + " \"" + text + "\"", ink.right - ink.left + 1, client.right});
      EXPECT_GE(ink.left, 0) << "ink " << ink.left << " to " << ink.right;
      EXPECT_LT(ink.right, client.right) << "ink " << ink.left << " to " << ink.right;
      EXPECT_GE(ink.top, 0);
      EXPECT_LT(ink.bottom, client.bottom) << "ink " << ink.top << " to " << ink.bottom;
    }
  }

  // A hidden combo paints its frame but not its text.
  ShowWindow(panel->hwnd(), SW_SHOWNA);
  quelmar_test::PumpMessages();
  const struct {
    const char* name;
    HWND combo;
  } combos[] = {{"typeCombo", panel->typeCombo.control},
                {"viewCombo", panel->viewCombo.control},
                {"maxPeakCombo", panel->maxPeakCombo.control},
                {"maxRmsCombo", panel->maxRmsCombo.control}};
  for (const auto& c : combos) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.combo, nullptr);
    const auto font = reinterpret_cast<HFONT>(SendMessageA(c.combo, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(c.combo, &info));
    const LRESULT selected = SendMessageA(c.combo, CB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageA(c.combo, CB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[64] = {};
      ASSERT_GT(SendMessageA(c.combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text)), 0);
      SCOPED_TRACE(text);
      // Selected without a notification, so that no setting changes.
      SendMessageA(c.combo, CB_SETCURSEL, i, 0);
      const InkBox drawn = ComboDrawnInk(c.combo, info.rcItem);
      const InkBox own = GdiInk(font, text);
      ASSERT_FALSE(drawn.empty());
      ASSERT_FALSE(own.empty());
      // Where the combo starts its text, and the room from there to the button.
      const int origin = drawn.left - own.left;
      table.push_back({std::string(c.name) + " \"" + text + "\"", own.right - own.left + 1,
                       info.rcButton.left - origin});
      // All of the ink drawn, none of it clipped or under the button.
      EXPECT_EQ(drawn.pixels, own.pixels);
      EXPECT_EQ(drawn.right - drawn.left, own.right - own.left);
      EXPECT_LT(drawn.right, info.rcButton.left) << "ink to " << drawn.right;
    }
    SendMessageA(c.combo, CB_SETCURSEL, selected, 0);
  }

  // What was measured, for whoever has to move a slot on a machine with other fonts.
  for (const Measured& m : table) {
    std::printf("%-34s ink %3d px, room %3d px\n", m.what.c_str(), m.ink, m.room);
  }
}

}  // namespace
