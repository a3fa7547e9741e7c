#pragma once
// Where a meter bar's parts go, as plain arithmetic: the level-to-row mapping shared
// with the scale, the RMS fill of the zones, the zone a marker takes its colour from,
// and the Custom split of the zone heights. Drawing code only walks these results; no
// row computed here is ever derived from a NaN or an empty range.
#include <cstdint>

#include "ui/meter/MeterZone.h"

namespace quelmar {

class BarGeometry {
 public:
  // Row of level v on the rows top (level topLevel) to top + height (level bottomLevel):
  // floor(top + height + 0.5 - f * height). A level at or above the top lies on the top
  // row: a clipping signal measures a hair above full scale and must not lose its line.
  // False, and no row, when v is below the range, not a number, or the range is empty.
  static bool LineRow(double v, double bottomLevel, double topLevel, int32_t top, int32_t height,
                      int32_t& row) noexcept;

  struct FillRect {
    int32_t top;
    int32_t rows;
    int32_t zone;  // whose colour fills it
  };
  struct Fill {
    FillRect rects[3];
    int32_t count;
  };
  // The RMS fill of a bar whose bottom row is y + height - 1, zones filled from the
  // bottom up: a full zone takes all its rows, the zone the level ends in its fraction.
  // An empty range fills nothing.
  static Fill RmsFill(const MeterZone (&zones)[4], double level, int32_t y,
                      int32_t height) noexcept;

  // The zone whose colour a maximum's marker takes: the first of 2, 1, 0 whose level is
  // at or above it (so a maximum on a boundary takes the lower zone's colour).
  static int32_t MarkerZone(const MeterZone (&zones)[4], double level) noexcept;

  // Heights of zones 0 to 2 for the four Custom levels on a bar of barHeight rows; the
  // rounding remainder goes to the bottom zone. An empty or inverted range gives the
  // whole bar to the bottom zone.
  static void CustomSplit(double maxLevel, double alarmLevel, double warningLevel, double minLevel,
                          int32_t barHeight, int32_t (&heights)[3]) noexcept;
};

}  // namespace quelmar
