#pragma once
// The decibel scale between the two bars: a tick beside each bar at every even dB value
// of its range and a centred label every 4 dB, on the bars' own rows. Drawn with GDI+
// into the panel's back buffer, only when asked.
//
// Threads: the panel window's thread.
#include <windows.h>

#include <cstdint>

#include "ui/meter/BackgroundCopy.h"

namespace quelmar {

struct DbScale {
  static constexpr int32_t kTickLength = 3;

  // Stores the layout and copies the panel's back buffer as the clean background; draws
  // nothing. Null only when the record cannot be allocated.
  static DbScale* Create(int32_t rightTickX, HWND window, HDC targetDc, const RECT& clientRect,
                         int32_t leftTickX, int32_t labelX, int32_t topRow, int32_t bottomRow,
                         double topLevel, double bottomLevel);
  static void Destroy(DbScale* scale);

  void SetRange(double bottomLevel, double topLevel) {
    minDb = bottomLevel;
    maxDb = topLevel;
  }
  void Draw();

  HWND hwnd = nullptr;
  HDC targetDc = nullptr;
  BackgroundCopy background;  // the clean background, taken at creation
  RECT backgroundRect = {};
  int32_t areaLeft = 0;
  int32_t areaTop = 0;
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
  int32_t tickLength = kTickLength;
  double minDb = 0.0;
  double maxDb = 0.0;
  int32_t leftTickX = 0;
  int32_t rightTickX = 0;
  int32_t labelX = 0;

 private:
};

}  // namespace quelmar
