#pragma once
// What a new effect starts with, written once: the effect object, its saved state, its
// panel and the panel's meter bars, and the file analyzer all take their first values
// from here.
#include <cstdint>

#include "settings/DisplaySettings.h"

namespace quelmar {

struct Defaults {
  // dB, by ZoneLevelIndex.
  static constexpr double kMaxLevel = 0.0;
  static constexpr double kAlarmLevel = -6.0;
  static constexpr double kWarningLevel = -12.0;
  static constexpr double kMinLevel = -48.0;

  static constexpr DisplaySettings kDisplay{{kMaxLevel, kAlarmLevel, kWarningLevel, kMinLevel},
                                            kMeterCustom,
                                            kViewPeakAndRms,
                                            kMaxOff,
                                            kMaxOff};

  // The window is a number of samples at the host's rate; a host that names no rate
  // gets 23 ms, about that many at 44.1 kHz.
  static constexpr int32_t kWindowSamples = 1024;
  static constexpr double kWindowLengthWithoutRate = 0.023;  // seconds
  // The smoothing's time constant, from which SettingLimits::DefaultCoefficient gives
  // the peak fall and both RMS coefficients; the peak rises at once.
  static constexpr double kTimeConstant = 0.3;  // seconds
  static constexpr double kPeakRise = 0.0;

  static constexpr int32_t kClipMaxCount = 3;
};

}  // namespace quelmar
