#pragma once
// The decibel scale's ticks: every even dB value of the range from the top down, on
// the bars' line mapping, each multiple of 4 dB with a label. Whether a label fits
// under the one above is measured when drawing.
#include <cstdint>

namespace quelmar {

class ScaleTicks {
 public:
  static constexpr int32_t kMaxTicks = 512;

  struct Tick {
    double value;  // dB
    int32_t row;
    bool labelled;
  };

  // Fills ticks (at most kMaxTicks) for the range minDb to maxDb on rows top (maxDb) to
  // top + height (minDb) and returns how many there are. Every even value of the range
  // gets its tick, down to the bottom level whatever the top level is. An empty range
  // has at most the one tick on it, on the top row.
  static int32_t Compute(double minDb, double maxDb, int32_t top, int32_t height,
                         Tick (&ticks)[kMaxTicks]) noexcept;
};

}  // namespace quelmar
