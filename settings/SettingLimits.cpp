#include "settings/SettingLimits.h"

#include <cmath>

#include "settings/Defaults.h"

namespace quelmar {

double SettingLimits::DefaultWindowLength(int32_t sampleRate) noexcept {
  return sampleRate > 0 ? static_cast<double>(Defaults::kWindowSamples) / sampleRate
                        : Defaults::kWindowLengthWithoutRate;
}

double SettingLimits::DefaultCoefficient(double windowLength) noexcept {
  const double h = Defaults::kTimeConstant / windowLength;
  return (h - 1.0) / (h + 1.0);
}

bool SettingLimits::Takes(double stored, double x) noexcept {
  return !std::isnan(x) && x != stored;
}

double SettingLimits::WindowLength(double seconds) noexcept {
  if (seconds > kMaxWindowLength) return kMaxWindowLength;
  if (seconds < kMinWindowLength) return kMinWindowLength;
  return seconds;
}

namespace {

// -0 compares equal to 0 but is saved with its sign.
double WithoutNegativeZero(double value) { return value == 0.0 ? 0.0 : value; }

}  // namespace

double SettingLimits::Coefficient(double value) noexcept {
  if (value > kMaxCoefficient) return kMaxCoefficient;
  if (value < kMinCoefficient) return kMinCoefficient;
  return WithoutNegativeZero(value);
}

int32_t SettingLimits::ClipCount(int32_t count) noexcept {
  if (count > kMaxClipCount) return kMaxClipCount;
  if (count < kMinClipCount) return kMinClipCount;
  return count;
}

double SettingLimits::ZoneLevel(const double (&levels)[kZoneLevelCount], int index,
                                double level) noexcept {
  const double upper = index <= 0 ? kMaxLevelTop : levels[index - 1];
  const double lower = index >= 3 ? kMinLevelBottom : levels[index + 1];
  if (level > upper) level = upper;
  if (level < lower) level = lower;
  return WithoutNegativeZero(level);
}

bool SettingLimits::IsZoneChain(const double (&levels)[kZoneLevelCount]) noexcept {
  // Written so that every comparison with NaN fails the chain. Each link is checked on
  // its own: ZoneLevel holds a level only against neighbours that are themselves in
  // place, and four levels all at +inf would pass it.
  if (!(levels[0] <= kMaxLevelTop)) return false;
  for (int i = 1; i < 4; ++i) {
    if (!(levels[i] <= levels[i - 1])) return false;
  }
  return levels[3] >= kMinLevelBottom;
}

int32_t SettingLimits::TruncateToCount(double value) noexcept {
  // Converting a double outside the int32 range is undefined, so it is bounded first.
  if (!(value < 2147483647.0)) return INT32_MAX;
  if (!(value > -2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace quelmar
