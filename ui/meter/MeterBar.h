#pragma once
// One channel's meter bar, drawn with GDI+ into the panel's back buffer: the RMS level
// as zones filled from the bottom, the peak level as a 2-pixel white line, and a
// 1-pixel marker for each held maximum. A drawing that would leave the pixels as they
// are (the same BarPicture as the last one) draws nothing. Its fall timers
// (RmsFallTimerId and PeakFallTimerId of its timerBase) and MSG_BAR_REDRAWN go to the
// panel window, which hands the ticks back through OnRmsFallTimer and OnPeakFallTimer.
//
// Threads: the panel window's thread; the effect object's Stop calls Draw (through the
// panel's refresh) and SetLive on the thread that stops it, which owns the panel too.
#include <windows.h>

#include <cstdint>

#include "ui/meter/BackgroundCopy.h"

#include "ui/toolkit/GdiPlus.h"

#include "ui/meter/BarPicture.h"
#include "ui/meter/MaxHold.h"
#include "ui/meter/MeterZone.h"
#include "ui/toolkit/PrivateMessages.h"
#include "ui/toolkit/Window.h"

namespace quelmar {

struct MeterBar {
  // Stores the arguments, sets the initial zone table and copies the panel's back buffer
  // as the clean background. Null only when the record cannot be allocated.
  static MeterBar* Create(int32_t timerBase, HWND window, HDC targetDc, const RECT& clientRect,
                          int32_t x, int32_t y, int32_t width, int32_t height);
  // Deletes the background copy, kills running fall timers and frees the record.
  static void Destroy(MeterBar* bar);

  // What a drawing shows: levels just measured, which may raise the held maxima, or the
  // last levels again after a fall tick, which MSG_BAR_REDRAWN reports.
  enum class Source { kMeasurement, kFallTick };
  // Offers the levels to the held maxima and draws what they all show into the back
  // buffer, unless it is what the last drawing left there. True when it drew: with
  // Repaint::kNow the changed area() is on the screen before the call returns, with
  // kLater the caller brings it there.
  bool Draw(Source source, double rmsLevel, double peakLevel, Repaint repaint = Repaint::kNow);
  // The back buffer under the bar was cleaned (a new size, the panel shown): the next
  // Draw draws whatever it shows.
  void ForgetDrawing() { drawn = false; }
  // What a drawing may change, in the panel's client pixels: the bar and the row above
  // and below it, where the lines' anti-aliased edges go.
  RECT area() const { return RECT{x, y - 1, x + width + 1, y + height + 1}; }
  void OnRmsFallTimer();
  void OnPeakFallTimer();
  void SetRmsMaxStyle(int32_t style);
  void SetPeakMaxStyle(int32_t style);
  void SetView(bool rms, bool peak);
  // colours may be null: the zones keep theirs.
  void SetZones(const double (&levels)[4], const int32_t (&heights)[3],
                const uint32_t (*colours)[3]);
  void ResetMaxima();
  void SetLive(bool isLive) { live = isLive; }
  // Before processing starts: the floor of the host's sample range; a maximum that is
  // not falling restarts there.
  void PrepareForStart(double floor);

  double rmsMax() const { return rmsHold.max; }
  double peakMax() const { return peakHold.max; }
  bool rmsFallActive() const { return rmsHold.fallActive; }
  bool peakFallActive() const { return peakHold.fallActive; }

  // The fall timers' identifiers on the panel window for a bar of that timerBase; the
  // panel's own timers keep clear of them.
  static constexpr UINT_PTR RmsFallTimerId(int32_t timerBase) {
    return static_cast<UINT_PTR>(10 + timerBase);
  }
  static constexpr UINT_PTR PeakFallTimerId(int32_t timerBase) {
    return static_cast<UINT_PTR>(50 + timerBase);
  }
  // This bar's.
  UINT_PTR rmsTimerId() const { return RmsFallTimerId(timerBase); }
  UINT_PTR peakTimerId() const { return PeakFallTimerId(timerBase); }

  HWND hwnd = nullptr;
  HDC targetDc = nullptr;
  BackgroundCopy background;  // the clean background, taken at creation
  RECT backgroundRect = {};
  int32_t timerBase = 0;
  double floorLevel = -90.30899869919436;  // 20·log10(1/32768)
  MaxHold rmsHold{floorLevel};
  MaxHold peakHold{floorLevel};
  double lastPeak = floorLevel;
  double lastRms = floorLevel;
  bool showPeak = true;
  bool showRms = true;
  bool live = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  MeterZone zones[4] = {};
  // What the back buffer shows of the bar, while drawn holds.
  BarPicture picture = {};
  bool drawn = false;

 private:
  void ApplyTimer(MaxHold::Timer timer, UINT_PTR id);
  void TickFall(MaxHold& hold, UINT_PTR id);
  void DrawLine(Gdiplus::Graphics& graphics, Gdiplus::Pen& pen, const BarPicture::Line& line);
};

}  // namespace quelmar
