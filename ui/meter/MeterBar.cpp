/*
 * Keeps one bar's levels, held maxima and timers, and paints the bar only when its picture
 * changes. Measurements enter through Draw, which offers them to the two MaxHold objects, builds a
 * BarPicture from the result and compares it with the last one drawn. Timer ticks enter through
 * TickFall, which moves a maximum and, unless the bar is live, calls Draw again with the last
 * levels. The setters for style, view and zones draw nothing themselves; the next Draw picks up
 * their effect.
 */
#include "ui/meter/MeterBar.h"

#include <cmath>
#include <new>

#include "settings/Defaults.h"
#include "ui/meter/BarGeometry.h"

namespace quelmar {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr UINT kFallTickMs = MaxHold::kTickMs;

}  // namespace

MeterBar* MeterBar::Create(int32_t timerBase, HWND window, HDC targetDc, const RECT& clientRect,
                           int32_t x, int32_t y, int32_t width, int32_t height) {
  MeterBar* bar = new (std::nothrow) MeterBar;
  if (bar == nullptr) return nullptr;
  bar->timerBase = timerBase;
  bar->hwnd = window;
  bar->targetDc = targetDc;
  bar->backgroundRect = clientRect;
  bar->x = x;
  bar->y = y;
  bar->width = width;
  bar->height = height;
  // Red and yellow each get 12% of the height, rounded, and green takes the rest so the sum stays
  // exact: 300 rows give 36, 36 and 228.
  const int32_t r = static_cast<int32_t>(std::floor(0.12 * height + 0.5));
  bar->zones[0] = {Defaults::kMaxLevel, r, kZoneRed};
  bar->zones[1] = {Defaults::kAlarmLevel, r, kZoneYellow};
  bar->zones[2] = {Defaults::kWarningLevel, height - 2 * r, kZoneGreen};
  bar->zones[3] = {Defaults::kMinLevel, 0, kZoneGreen};

  bar->background.Take(targetDc, clientRect);
  return bar;
}

void MeterBar::Destroy(MeterBar* bar) {
  if (bar == nullptr) return;
  // The timers belong to the window, not to the bar, so they would go on firing after the delete.
  if (bar->rmsHold.fallActive) KillTimer(bar->hwnd, bar->rmsTimerId());
  if (bar->peakHold.fallActive) KillTimer(bar->hwnd, bar->peakTimerId());
  delete bar;
}

void MeterBar::ApplyTimer(MaxHold::Timer timer, UINT_PTR id) {
  switch (timer) {
    case MaxHold::Timer::kRestart:
      // Re-armed on every rise and tick rather than left periodic.
      KillTimer(hwnd, id);
      SetTimer(hwnd, id, kFallTickMs, nullptr);
      break;
    case MaxHold::Timer::kStop:
      KillTimer(hwnd, id);
      break;
    case MaxHold::Timer::kLeave:
      break;
  }
}

void MeterBar::DrawLine(Gdiplus::Graphics& graphics, Gdiplus::Pen& pen,
                        const BarPicture::Line& line) {
  if (!line.shown) return;
  pen.SetColor(Gdiplus::Color(line.colour));
  graphics.DrawLine(&pen, x, line.row, x + width, line.row);
}

// The offers come before BarPicture::Of because it reads the maxima: a rising level would
// otherwise be compared with the old maximum and lose its marker for that drawing.
bool MeterBar::Draw(Source source, double rmsLevel, double peakLevel, Repaint repaint) {
  const bool fromMeasurement = source == Source::kMeasurement;
  // The maxima take the levels whether or not anything is drawn.
  if (showRms) {
    lastRms = rmsLevel;
    if (rmsHold.style != kMaxOff) {
      ApplyTimer(rmsHold.Offer(rmsLevel, fromMeasurement), rmsTimerId());
    }
  }
  if (showPeak) {
    lastPeak = peakLevel;
    if (peakHold.style != kMaxOff) {
      ApplyTimer(peakHold.Offer(peakLevel, fromMeasurement), peakTimerId());
    }
  }
  const BarPicture next =
      BarPicture::Of(zones, y, height, showRms, rmsLevel, rmsHold, showPeak, peakLevel, peakHold);
  const bool changed = !drawn || next != picture;
  if (changed) {
    Gdiplus::Graphics graphics(targetDc);
    Gdiplus::SolidBrush brush(Gdiplus::Color(0xFFFF0000));
    Gdiplus::Pen linePen(Gdiplus::Color(kWhite), 2.0f);
    Gdiplus::Pen markerPen(Gdiplus::Color(kWhite), 1.0f);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);

    // Erase, one row above and below for the lines' anti-aliased edges.
    background.Restore(targetDc, x, y - 1, width + 1, height + 2);
    for (int32_t i = 0; i < next.fill.count; ++i) {
      const BarGeometry::FillRect& r = next.fill.rects[i];
      brush.SetColor(Gdiplus::Color(next.fillColour[i]));
      graphics.FillRectangle(&brush, x, r.top, width, r.rows);
    }
    // Lines go over the fill, and the thin peak marker last, so that it stays visible where it
    // meets the peak line.
    DrawLine(graphics, markerPen, next.rmsMarker);
    DrawLine(graphics, linePen, next.peakLine);
    DrawLine(graphics, markerPen, next.peakMarker);
    picture = next;
    drawn = true;
    if (repaint == Repaint::kNow) {
      const RECT changedArea = area();
      InvalidateRect(hwnd, &changedArea, FALSE);
      UpdateWindow(hwnd);
    }
  }
  // A fall moves the maximum's value even where its row stays: the readouts follow.
  if (!fromMeasurement) PostMessageA(hwnd, MSG_BAR_REDRAWN, 0, 0);
  return changed;
}

// Counting from a rise, ticks 1 to 10 hold, 11 to 39 step down to the bottom, and the 40th drops
// the maximum below the floor and leaves the timer off.
void MeterBar::TickFall(MaxHold& hold, UINT_PTR id) {
  KillTimer(hwnd, id);
  if (hold.Tick(zones[3].level, floorLevel) == MaxHold::Timer::kRestart) {
    SetTimer(hwnd, id, kFallTickMs, nullptr);
  }
  // While processing runs the refresh draws; a tick then only moves the maximum.
  if (!live) Draw(Source::kFallTick, lastRms, lastPeak);
}

void MeterBar::OnRmsFallTimer() { TickFall(rmsHold, rmsTimerId()); }
void MeterBar::OnPeakFallTimer() { TickFall(peakHold, peakTimerId()); }

void MeterBar::SetRmsMaxStyle(int32_t style) {
  ApplyTimer(rmsHold.SetStyle(style, floorLevel), rmsTimerId());
}

void MeterBar::SetPeakMaxStyle(int32_t style) {
  ApplyTimer(peakHold.SetStyle(style, floorLevel), peakTimerId());
}

void MeterBar::SetView(bool rms, bool peak) {
  showRms = rms;
  showPeak = peak;
}

void MeterBar::SetZones(const double (&levels)[4], const int32_t (&heights)[3],
                        const uint32_t (*colours)[3]) {
  for (int i = 0; i < 4; ++i) zones[i].level = levels[i];
  for (int i = 0; i < 3; ++i) {
    zones[i].height = heights[i];
    if (colours != nullptr) zones[i].colour = (*colours)[i];
  }
}

// One below the floor, so the next measurement at or above the floor becomes the new maximum. A
// running fall keeps its timer and countdown.
void MeterBar::ResetMaxima() {
  rmsHold.max = floorLevel - 1.0;
  peakHold.max = floorLevel - 1.0;
}

void MeterBar::PrepareForStart(double floor) {
  // Stored even during a fall, whose final drop then uses the new floor. The falling maximum keeps
  // its last level too, for redraws by its ticks.
  floorLevel = floor;
  if (!peakHold.fallActive) {
    peakHold.max = floor;
    lastPeak = floor;
  }
  if (!rmsHold.fallActive) {
    rmsHold.max = floor;
    lastRms = floor;
  }
}

}  // namespace quelmar
