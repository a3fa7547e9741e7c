// The order in which the panel makes and destroys its child windows: combos, then
// edits, then text lines, each in its own order, and the panel window last; and how a
// refresh reaches the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "panel/PanelFixture.h"
#include "support/PaintRecorder.h"
#include "support/WindowTestSupport.h"

namespace {

using quelmar::DialogVORK;
using quelmar_test::PanelTest;

std::vector<HWND> Combos(const DialogVORK& p) {
  return {p.typeCombo.control, p.viewCombo.control, p.maxPeakCombo.control, p.maxRmsCombo.control};
}

std::vector<HWND> Edits(const DialogVORK& p) {
  std::vector<HWND> edits;
  for (const quelmar::EditSlot* e :
       {&p.maxLevelEdit(), &p.alarmLevelEdit(), &p.warningLevelEdit(), &p.minLevelEdit(),
        &p.winLengthEdit(), &p.peakRiseEdit(), &p.peakFallEdit(), &p.rmsRiseEdit(),
        &p.rmsFallEdit(), &p.clipCountEdit()}) {
    edits.push_back(e->control->hwnd);
  }
  return edits;
}

std::vector<HWND> Lines(std::initializer_list<const quelmar::TextSlot*> slots,
                        const DialogVORK& p) {
  std::vector<HWND> lines;
  for (const quelmar::TextSlot* t : slots) lines.push_back(t->control->hwnd());
  for (int c = 0; c < 2; ++c) {
    lines.push_back(p.peakReadout[c].control->hwnd());
    lines.push_back(p.rmsReadout[c].control->hwnd());
    lines.push_back(p.clipReadout[c].control->hwnd());
  }
  return lines;
}

std::vector<HWND> Concat(std::vector<HWND> a, const std::vector<HWND>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PanelTest, ChildrenAreMadeCombosFirstThenEditsThenTextLines) {
  const DialogVORK& p = *panel;
  const std::vector<HWND> made =
      Concat(Concat(Combos(p), Edits(p)),
             Lines({&p.typeLabel, &p.viewLabel, &p.maxStyleLabel, &p.maxLevelLabel,
                    &p.alarmLevelLabel, &p.warningLevelLabel, &p.minLevelLabel, &p.winLengthLabel,
                    &p.riseLabel, &p.fallLabel, &p.levelLabel, &p.peakHeader, &p.rmsHeader,
                    &p.clipCountLabel, &p.peakRowLabel, &p.rmsRowLabel, &p.clipRowLabel},
                   p));
  // Siblings keep the order they were made in; which end of the Z order a new child
  // joins is the system's choice (Wine puts it at the bottom).
  std::vector<HWND> siblings;
  for (HWND child = GetWindow(p.hwnd(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    siblings.push_back(child);
  }
  if (siblings.front() != made.front()) std::reverse(siblings.begin(), siblings.end());
  EXPECT_EQ(siblings, made);
}

std::vector<HWND>* g_destroyed = nullptr;

LRESULT CALLBACK RecordDestroy(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND && g_destroyed != nullptr) {
    g_destroyed->push_back(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(PanelOrderTest, TeardownDestroysCombosEditsTextLinesAndThenThePanel) {
  quelmar_test::EffectPtr effect = quelmar_test::MakeEffect();
  ASSERT_NE(effect, nullptr);
  const DialogVORK& p = *quelmar_test::PanelOf(*effect);
  const std::vector<HWND> expected = Concat(
      Concat(Concat(Combos(p), Edits(p)),
             Lines({&p.typeLabel, &p.viewLabel, &p.maxStyleLabel, &p.maxLevelLabel,
                    &p.alarmLevelLabel, &p.warningLevelLabel, &p.minLevelLabel, &p.peakRowLabel,
                    &p.rmsRowLabel, &p.winLengthLabel, &p.riseLabel, &p.fallLabel, &p.clipRowLabel,
                    &p.clipCountLabel, &p.levelLabel, &p.peakHeader, &p.rmsHeader},
                   p)),
      {p.hwnd()});

  std::vector<HWND> destroyed;
  g_destroyed = &destroyed;
  const HHOOK hook = SetWindowsHookExA(WH_CBT, RecordDestroy, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  effect.reset();
  UnhookWindowsHookEx(hook);
  g_destroyed = nullptr;

  // Only our own windows: a combo's drop-down list is the system's.
  std::vector<HWND> ours;
  for (HWND w : destroyed) {
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) ours.push_back(w);
  }
  EXPECT_EQ(ours, expected);
}

// What a window shows on the screen, row by row, in its client coordinates.
std::vector<COLORREF> OnScreen(HWND window, const RECT& area) {
  std::vector<COLORREF> pixels;
  const HDC dc = GetDC(window);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  ReleaseDC(window, dc);
  return pixels;
}

std::vector<COLORREF> InBuffer(HDC buffer, const RECT& area) {
  std::vector<COLORREF> pixels;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) pixels.push_back(GetPixel(buffer, x, y));
  }
  return pixels;
}

// Everything the refresh drew (both bars, all six readouts) is on the screen as the call
// returns, and no part of it went through a paint of its own.
TEST_F(PanelTest, ARefreshPutsBothBarsAndEveryReadoutOnTheScreenAtOnceWithoutAPaint) {
  ShowWindow(panel->hwnd(), SW_SHOWNOACTIVATE);
  quelmar_test::PumpFor(100);
  effect->levels().Publish(0, -10.0, -20.0);
  effect->levels().Publish(1, -11.0, -21.0);
  effect->levels().clip[0].count = 3;
  effect->levels().clip[1].count = 4;
  {
    const quelmar_test::PaintRecorder paints;
    ASSERT_TRUE(paints.hooked());
    panel->RefreshMeters();
    EXPECT_TRUE(paints.painted().empty()) << paints.painted().size() << " paints";
  }

  const DialogVORK& p = *panel;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const RECT bar = p.bar(c)->area();
    EXPECT_EQ(OnScreen(p.hwnd(), bar), InBuffer(p.memDc(), bar));
    for (const quelmar::TextSlot* slot : {&p.peakReadout[c], &p.rmsReadout[c], &p.clipReadout[c]}) {
      const quelmar::TextLineWndGDIP& line = *slot->control;
      const RECT whole = {0, 0, slot->width, slot->height};
      EXPECT_EQ(OnScreen(line.hwnd(), whole), InBuffer(line.memDc(), whole)) << line.text();
    }
  }
  EXPECT_EQ(quelmar_test::TextOf(p.peakReadout[1]), "-11.0");
  EXPECT_EQ(quelmar_test::TextOf(p.clipReadout[1]), "4");
  ShowWindow(panel->hwnd(), SW_HIDE);
}

}  // namespace
