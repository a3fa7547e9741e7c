#include "settings/SettingLimits.h"

#include <cmath>

namespace quelmar {

bool SettingLimits::Takes(double stored, double x) noexcept {
  return !std::isnan(x) && x != stored;
}

double SettingLimits::WindowLength(double seconds) noexcept {
  if (seconds > kMaxWindowLength) return kMaxWindowLength;
  if (seconds < kMinWindowLength) return kMinWindowLength;
  return seconds;
}

double SettingLimits::Coefficient(double value) noexcept {
  if (value > kMaxCoefficient) return kMaxCoefficient;
  if (value < kMinCoefficient) return kMinCoefficient;
  return value;
}

int32_t SettingLimits::ClipCount(int32_t count) noexcept {
  if (count > kMaxClipCount) return kMaxClipCount;
  if (count < kMinClipCount) return kMinClipCount;
  return count;
}

double SettingLimits::ZoneLevel(const double (&levels)[4], int index, double level) noexcept {
  const double upper = index <= 0 ? kMaxLevelTop : levels[index - 1];
  const double lower = index >= 3 ? kMinLevelBottom : levels[index + 1];
  if (level > upper) level = upper;
  if (level < lower) level = lower;
  return level;
}

int32_t SettingLimits::TruncateToCount(double value) noexcept {
  // Converting a double outside the int32 range is undefined, so it is bounded first.
  if (!(value < 2147483647.0)) return INT32_MAX;
  if (!(value > -2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace quelmar
