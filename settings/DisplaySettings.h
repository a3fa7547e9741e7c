#pragma once
// The panel's display settings as the saved state holds them, and the rules by which
// the panel takes a new value for each. The panel applies them to its own fields; a
// call from another thread than the panel's applies them to the settings as they will
// be once the panel has carried out what is queued for it, so that the next chunk of a
// saved state is filled from what the panel is going to show.
#include <cstdint>

namespace quelmar {

// The zone levels by index, top down: each is held between its neighbours.
enum ZoneLevelIndex : int { kMaxLevel = 0, kAlarmLevel, kWarningLevel, kMinLevel, kZoneLevelCount };

enum MeterType : int32_t { kMeterCustom = 0, kMeterK20 = 1, kMeterK14 = 2, kMeterK12 = 3 };
enum View : int32_t { kViewPeak = 0, kViewRms = 1, kViewPeakAndRms = 2 };
// How a bar shows its held maximum.
enum MaxStyle : int32_t { kMaxOff = 0, kMaxHold = 1, kMaxFall = 2 };

struct DisplaySettings {
  static constexpr int32_t kMeterTypes = 4;  // Custom, K-20, K-14, K-12
  static constexpr int32_t kViews = 3;       // Peak, RMS, Peak and RMS
  static constexpr int32_t kMaxStyles = 3;   // off, hold, fall

  double levels[kZoneLevelCount];  // by ZoneLevelIndex
  int32_t meterType;
  int32_t view;
  int32_t maxStylePeak;
  int32_t maxStyleRms;

  // Each returns whether the value was taken. An equal value changes nothing; so does
  // one outside the combo's items (only a damaged saved state brings one), which would
  // otherwise be saved again as it came.
  bool ApplyMeterType(int32_t type) noexcept;
  bool ApplyView(int32_t newView) noexcept;
  bool ApplyPeakMaxStyle(int32_t style) noexcept;
  bool ApplyRmsMaxStyle(int32_t style) noexcept;
  // The level at index (a ZoneLevelIndex) held between its neighbours; NaN changes
  // nothing.
  bool ApplyZoneLevel(int index, double level) noexcept;
  // Four levels that already form a chain, taken as they are; true when any differed.
  bool SetZoneLevels(const double (&chain)[kZoneLevelCount]) noexcept;
};

}  // namespace quelmar
