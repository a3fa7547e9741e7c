#pragma once
// One held maximum of a meter bar (the peak's or the RMS level's) and its hold-and-fall
// cycle: held 1.0 s after its last rise, then falling linearly to the bar's bottom in 29
// ticks of 100 ms, then dropped below the floor. Plain state: the bar turns the timer
// requests into Win32 timers.
#include <cstdint>

#include "ui/meter/MeterZone.h"

namespace quelmar {

class MaxHold {
 public:
  static constexpr int32_t kCycleTicks = 40;  // countdown at a rise
  static constexpr int32_t kHoldTicks = 10;   // ticks the maximum stays before falling
  static constexpr uint32_t kTickMs = 100;

  enum class Timer { kLeave, kRestart, kStop };

  explicit MaxHold(double floorLevel) noexcept : max(floorLevel) {}

  // A drawing of level: a measurement at or above the maximum raises it and, in style
  // Fall, restarts the cycle (the returned kRestart: kill the timer if it runs, set it).
  Timer Offer(double level, bool fromMeasurement) noexcept;

  // One timer tick; bottomLevel is the bar's bottom, floorLevel the meter's floor. The
  // timer has been killed; kRestart asks to set it again.
  Timer Tick(double bottomLevel, double floorLevel) noexcept;

  // A new style restarts the maximum at floorLevel; kStop when a running fall timer must
  // be killed.
  Timer SetStyle(int32_t newStyle, double floorLevel) noexcept;

  double max;
  int32_t style = kMaxOff;
  bool fallActive = false;
  int32_t countdown = kCycleTicks;
};

}  // namespace quelmar
