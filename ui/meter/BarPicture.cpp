#include "ui/meter/BarPicture.h"

namespace quelmar {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

BarPicture::Line LineAt(double level, const MeterZone (&zones)[4], int32_t y, int32_t height,
                        uint32_t colour) {
  BarPicture::Line line{false, 0, colour};
  line.shown = BarGeometry::LineRow(level, zones[3].level, zones[0].level, y, height, line.row);
  if (!line.shown) line.row = 0;
  return line;
}

bool SameLine(const BarPicture::Line& a, const BarPicture::Line& b) {
  // A line that is not drawn has no row or colour worth comparing.
  return a.shown == b.shown && (!a.shown || (a.row == b.row && a.colour == b.colour));
}

}  // namespace

BarPicture BarPicture::Of(const MeterZone (&zones)[4], int32_t y, int32_t height, bool showRms,
                          double rmsLevel, const MaxHold& rmsHold, bool showPeak, double peakLevel,
                          const MaxHold& peakHold) noexcept {
  BarPicture picture{};
  if (showRms) {
    picture.fill = BarGeometry::RmsFill(zones, rmsLevel, y, height);
    for (int32_t i = 0; i < picture.fill.count; ++i) {
      picture.fillColour[i] = zones[picture.fill.rects[i].zone].colour;
    }
    // A level above the top holds its maximum too, drawn on the top row: a clipping
    // signal is exactly what the maximum is there to show. NaN neither rises nor draws.
    if (rmsHold.style != kMaxOff && rmsLevel <= rmsHold.max) {
      picture.rmsMarker = LineAt(rmsHold.max, zones, y, height,
                                 zones[BarGeometry::MarkerZone(zones, rmsHold.max)].colour);
    }
  }
  if (showPeak) {
    picture.peakLine = LineAt(peakLevel, zones, y, height, kWhite);
    if (peakHold.style != kMaxOff && peakLevel <= peakHold.max) {
      picture.peakMarker = LineAt(peakHold.max, zones, y, height, kWhite);
    }
  }
  return picture;
}

bool BarPicture::operator==(const BarPicture& other) const noexcept {
  if (fill.count != other.fill.count) return false;
  for (int32_t i = 0; i < fill.count; ++i) {
    const BarGeometry::FillRect& a = fill.rects[i];
    const BarGeometry::FillRect& b = other.fill.rects[i];
    if (a.top != b.top || a.rows != b.rows || fillColour[i] != other.fillColour[i]) return false;
  }
  return SameLine(rmsMarker, other.rmsMarker) && SameLine(peakLine, other.peakLine) &&
         SameLine(peakMarker, other.peakMarker);
}

}  // namespace quelmar
