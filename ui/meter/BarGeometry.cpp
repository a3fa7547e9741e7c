#include "ui/meter/BarGeometry.h"

#include <cmath>

namespace quelmar {

bool BarGeometry::LineRow(double v, double bottomLevel, double topLevel, int32_t top,
                          int32_t height, int32_t& row) noexcept {
  // The comparisons also turn away NaN levels and NaN range ends.
  if (!(topLevel > bottomLevel) || !(v >= bottomLevel)) return false;
  if (v >= topLevel) {
    row = top;
    return true;
  }
  const double f = (v - bottomLevel) / (topLevel - bottomLevel);
  row = static_cast<int32_t>(std::floor(top + height + 0.5 - f * height));
  return true;
}

BarGeometry::Fill BarGeometry::RmsFill(const MeterZone (&zones)[4], double level, int32_t y,
                                       int32_t height) noexcept {
  Fill fill{};
  // An empty range has no level to show: all four levels equal leave the bar empty.
  if (!(zones[0].level > zones[3].level)) return fill;
  int32_t bottom = y + height;
  for (int32_t i = 2; i >= 0; --i) {
    const MeterZone& zone = zones[i];
    if (level <= zone.level) {
      const double span = zone.level - zones[i + 1].level;
      // A zone without a span is full when the level reaches it; a level below the zone
      // fills none of it, so the fraction stays within 0 to 1 even for -inf.
      double f = span > 0.0 ? (level - zones[i + 1].level) / span : 1.0;
      if (!(f > 0.0)) f = 0.0;
      if (f > 1.0) f = 1.0;
      const int32_t t = static_cast<int32_t>(std::floor(bottom + 0.5 - f * zone.height));
      if (bottom - t > 0) fill.rects[fill.count++] = {t, bottom - t, i};
      return fill;
    }
    bottom -= zone.height;
    if (zone.height > 0) fill.rects[fill.count++] = {bottom, zone.height, i};
  }
  return fill;
}

int32_t BarGeometry::MarkerZone(const MeterZone (&zones)[4], double level) noexcept {
  for (int32_t i = 2; i > 0; --i) {
    if (zones[i].level >= level) return i;
  }
  return 0;
}

void BarGeometry::CustomSplit(double maxLevel, double alarmLevel, double warningLevel,
                              double minLevel, int32_t barHeight, int32_t (&heights)[3]) noexcept {
  if (!(maxLevel > minLevel)) {
    heights[0] = 0;
    heights[1] = 0;
    heights[2] = barHeight;
    return;
  }
  const double rowsPerDb = barHeight / (maxLevel - minLevel);
  heights[0] = static_cast<int32_t>(std::floor((maxLevel - alarmLevel) * rowsPerDb + 0.5));
  heights[1] = static_cast<int32_t>(std::floor((alarmLevel - warningLevel) * rowsPerDb + 0.5));
  heights[2] = barHeight - heights[0] - heights[1];
}

}  // namespace quelmar
