#pragma once
// Exact scaling by powers of two, for powers too large for a double: a window of samples
// near the largest double has squares far beyond it, so the detector keeps such a
// window's powers divided by 4^shift and adds the shift back in decibels.
//
// Arithmetic on the bits only, so the audio path calls no library function for it.
#include <cstdint>
#include <cstring>

namespace quelmar {

class PowerOfTwo {
 public:
  // 2^k for k in [-1022, 1023].
  static double Of(int k) noexcept {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

  // x * 2^k for any k, in steps that Of can make; a result below the normal range is 0
  // or subnormal, which the audio path flushes anyway.
  static double Times(double x, int k) noexcept {
    while (k > 1000) {
      x *= Of(1000);
      k -= 1000;
    }
    while (k < -1000) {
      x *= Of(-1000);
      k += 1000;
    }
    return x * Of(k);
  }

  // The binary exponent of a positive normal x: 2^e <= x < 2^(e+1).
  static int ExponentOf(double x) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  }

  // The shift for a window whose largest scaled magnitude is `largest`: 0 while the sum
  // of a window's squares cannot overflow (below 2^400 each, a window of 2^26 samples
  // sums below 2^826), else the one that brings the largest below 1.
  static int ShiftFor(double largest) noexcept {
    return largest >= Of(400) ? ExponentOf(largest) + 1 : 0;
  }

  // 10 * log10(4^shift): what a shift adds to a level in decibels.
  static double Decibels(int shift) noexcept { return shift * 6.0205999132796239; }
};

}  // namespace quelmar
