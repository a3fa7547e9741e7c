#include "ui/meter/ScaleTicks.h"

#include <cmath>

#include "ui/meter/BarGeometry.h"

namespace quelmar {

int32_t ScaleTicks::Compute(double minDb, double maxDb, int32_t top, int32_t height,
                            Tick (&ticks)[kMaxTicks]) noexcept {
  // Levels come clamped to a few hundred dB; anything wild has no scale to draw.
  constexpr double kWild = 1e6;
  if (!(std::fabs(minDb) < kWild && std::fabs(maxDb) < kWild) || minDb > maxDb) return 0;
  // The first even value at or below the top: half the top rounded toward zero, then one
  // step further down when that lands above the range (a top below 0 that is not even).
  int64_t j = static_cast<int64_t>(maxDb > 0 ? std::floor(maxDb * 0.5) : std::ceil(maxDb * 0.5));
  if (2.0 * static_cast<double>(j) > maxDb) --j;
  int32_t count = 0;
  for (; 2.0 * static_cast<double>(j) >= minDb && count < kMaxTicks; --j) {
    const double v = 2.0 * static_cast<double>(j);
    int32_t row = top;
    if (maxDb > minDb && !BarGeometry::LineRow(v, minDb, maxDb, top, height, row)) continue;
    ticks[count++] = {v, row, j % 2 == 0};
  }
  return count;
}

}  // namespace quelmar
