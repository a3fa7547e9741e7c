/*
 * Takes new display values field by field and tells the caller whether one was stored. The list
 * choices share one check, while levels are compared as doubles.
 */
#include "settings/DisplaySettings.h"

#include <cmath>

#include "settings/SettingLimits.h"

namespace quelmar {

namespace {

bool TakeListed(int32_t& stored, int32_t value, int32_t count) {
  // With a count of 3, 0 to 2 can be stored; -1 and 3 are refused.
  if (value == stored || value < 0 || value >= count) return false;
  stored = value;
  return true;
}

}  // namespace

bool DisplaySettings::ApplyMeterType(int32_t type) noexcept {
  return TakeListed(meterType, type, kMeterTypes);
}

bool DisplaySettings::ApplyView(int32_t newView) noexcept {
  return TakeListed(view, newView, kViews);
}

bool DisplaySettings::ApplyPeakMaxStyle(int32_t style) noexcept {
  return TakeListed(maxStylePeak, style, kMaxStyles);
}

bool DisplaySettings::ApplyRmsMaxStyle(int32_t style) noexcept {
  return TakeListed(maxStyleRms, style, kMaxStyles);
}

bool DisplaySettings::ApplyZoneLevel(int index, double level) noexcept {
  // NaN equals nothing, so the comparison with the stored level would let it through.
  if (index < kMaxLevel || index > kMinLevel || std::isnan(level) || level == levels[index]) {
    return false;
  }
  levels[index] = SettingLimits::ZoneLevel(levels, index, level);
  return true;
}

// Bypasses ApplyZoneLevel, which would hold a new top of -20 at the old alarm level, say -6.
bool DisplaySettings::SetZoneLevels(const double (&chain)[kZoneLevelCount]) noexcept {
  bool changed = false;
  for (int i = 0; i < kZoneLevelCount; ++i) {
    if (chain[i] == levels[i]) continue;
    levels[i] = chain[i];
    changed = true;
  }
  return changed;
}

}  // namespace quelmar
