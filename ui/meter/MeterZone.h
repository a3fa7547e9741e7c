#pragma once
// A meter bar's zone table and the styles of its held maxima. No Windows header.
#include <cstdint>

#include "settings/DisplaySettings.h"  // MaxStyle

namespace quelmar {

// Entries 0 to 2 are the visible zones from the top down; entry 3 only gives the bar's
// bottom level. Zone i covers the levels above zones[i + 1].level up to zones[i].level.
struct MeterZone {
  double level;     // dB, display units
  int32_t height;   // pixel rows
  uint32_t colour;  // ARGB
};

constexpr uint32_t kZoneRed = 0xD2FF0000;
constexpr uint32_t kZoneYellow = 0xD2FFFF00;
constexpr uint32_t kZoneGreen = 0xD200FF00;

}  // namespace quelmar
