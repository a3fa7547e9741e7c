#pragma once
// A stand-in for the panel: a real BaseWnd whose back buffer the bars and the scale draw
// into, which hands its fall timer ticks back to the bars and records MSG_BAR_REDRAWN.
#include <windows.h>

#include <vector>

#include "ui/meter/MeterBar.h"
#include "ui/toolkit/BaseWnd.h"

namespace quelmar_test {

constexpr COLORREF kPanelBack = RGB(40, 40, 40);

class MeterTestPanel : public quelmar::BaseWnd {
 public:
  MeterTestPanel() : BaseWnd(kPanelBack, nullptr, 0, 0, 314, 420) {
    GetClientRect(hwnd(), &client);
  }

  void OnTimer(WPARAM id, LPARAM) override {
    for (quelmar::MeterBar* bar : bars) {
      if (bar == nullptr) continue;
      if (id == bar->rmsTimerId()) bar->OnRmsFallTimer();
      if (id == bar->peakTimerId()) bar->OnPeakFallTimer();
    }
    ticks.push_back(id);
  }
  LRESULT OnUserMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message == quelmar::MSG_BAR_REDRAWN) ++redrawn;
    return 0;
  }

  RECT client = {};
  std::vector<quelmar::MeterBar*> bars;
  std::vector<WPARAM> ticks;
  int redrawn = 0;
};

}  // namespace quelmar_test
