#pragma once
// The limits of the measurement settings and the rule every setter follows: a value
// equal to the stored one changes nothing, any other is clamped and stored. A value
// that is not a number (a damaged saved state, a typed "nan") changes nothing either;
// infinities clamp like any other value.
#include <cstdint>

#include "settings/DisplaySettings.h"

namespace quelmar {

class SettingLimits {
 public:
  static constexpr double kMinWindowLength = 0.002;  // seconds
  static constexpr double kMaxWindowLength = 2.0;
  static constexpr double kMinCoefficient = 0.0;
  static constexpr double kMaxCoefficient = 1.0;
  static constexpr int32_t kMinClipCount = 1;
  static constexpr int32_t kMaxClipCount = 100;
  // The zone levels' outer bounds, in dB.
  static constexpr double kMaxLevelTop = 48.0;
  static constexpr double kMinLevelBottom = -196.0;

  // What an effect starts with at a sample rate (Defaults): a window of 1024 samples
  // (23 ms when the rate is unknown), and for it the smoothing coefficient of a 0.3 s
  // time constant.
  static double DefaultWindowLength(int32_t sampleRate) noexcept;
  static double DefaultCoefficient(double windowLength) noexcept;

  // Whether a setter takes x over the stored value: false for an equal value or NaN.
  static bool Takes(double stored, double x) noexcept;

  static double WindowLength(double seconds) noexcept;
  static double Coefficient(double value) noexcept;
  static int32_t ClipCount(int32_t count) noexcept;
  // Zone level index (0 max, 1 alarm, 2 warning, 3 min) held between its neighbours in
  // levels, the chain max >= alarm >= warning >= min, and the outer bounds.
  static double ZoneLevel(const double (&levels)[kZoneLevelCount], int index,
                          double level) noexcept;
  // Whether the four levels already form that chain within the outer bounds, so that
  // ZoneLevel would keep each of them; a level that is not a number breaks the chain.
  static bool IsZoneChain(const double (&levels)[kZoneLevelCount]) noexcept;
  // A typed or stepped clip count: truncated towards zero, a value beyond the 32-bit
  // range taken as that range's end. NaN must have been sorted out by the caller.
  static int32_t TruncateToCount(double value) noexcept;
};

}  // namespace quelmar
