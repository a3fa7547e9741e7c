#include "ui/meter/MaxHold.h"

namespace quelmar {

MaxHold::Timer MaxHold::Offer(double level, bool fromMeasurement) noexcept {
  if (style == kMaxOff || !fromMeasurement || !(level >= max)) return Timer::kLeave;
  max = level;
  if (style != kMaxFall) return Timer::kLeave;
  fallActive = true;
  countdown = kCycleTicks;
  return Timer::kRestart;
}

MaxHold::Timer MaxHold::Tick(double bottomLevel, double floorLevel) noexcept {
  --countdown;
  fallActive = false;
  if (countdown <= 0) {
    countdown = kCycleTicks;
    // Below the floor: the marker leaves the bar (unless the bar reaches lower still).
    max = floorLevel - 1.0;
    return Timer::kLeave;
  }
  // Each falling tick removes 1/countdown of the remaining distance: a linear fall that
  // reaches the bottom on the last tick before the drop.
  if (countdown < kCycleTicks - kHoldTicks) max -= (max - bottomLevel) / countdown;
  fallActive = true;
  return Timer::kRestart;
}

MaxHold::Timer MaxHold::SetStyle(int32_t newStyle, double floorLevel) noexcept {
  Timer timer = Timer::kLeave;
  if (style == kMaxFall && fallActive) {
    fallActive = false;
    timer = Timer::kStop;
  }
  max = floorLevel;
  style = newStyle;
  return timer;
}

}  // namespace quelmar
