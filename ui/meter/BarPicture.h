#pragma once
// What one drawing of a meter bar puts on its rows, as plain data: the RMS fill with its
// zone colours, the held RMS maximum's marker, the peak line and the held peak's marker,
// each with its row. The drawing walks it, and two equal pictures drawn over the clean
// background leave the same pixels: the bar compares them and skips a drawing that would
// change nothing. No Windows header.
#include <cstdint>

#include "ui/meter/BarGeometry.h"
#include "ui/meter/MaxHold.h"
#include "ui/meter/MeterZone.h"

namespace quelmar {

struct BarPicture {
  struct Line {
    bool shown;
    int32_t row;
    uint32_t colour;  // ARGB
  };

  // The held maxima are read as Offer has left them for this drawing. A hidden part
  // (view) and a maximum whose style is off draw nothing.
  static BarPicture Of(const MeterZone (&zones)[4], int32_t y, int32_t height, bool showRms,
                       double rmsLevel, const MaxHold& rmsHold, bool showPeak, double peakLevel,
                       const MaxHold& peakHold) noexcept;

  bool operator==(const BarPicture& other) const noexcept;
  bool operator!=(const BarPicture& other) const noexcept { return !(*this == other); }

  BarGeometry::Fill fill;  // empty while the RMS part is hidden
  uint32_t fillColour[3];  // by fill rectangle
  Line rmsMarker;
  Line peakLine;    // 2 pixels, white
  Line peakMarker;  // 1 pixel, white
};

}  // namespace quelmar
