#pragma once
// The common logarithm for the detector's levels, computed here rather than by the C
// library: the Windows run-time's log10 takes about 60 ns a call, and with two calls
// per window and channel that was a fifth of what measuring a 1024-sample block cost.
//
// Within two units in the last place of the true value for every positive finite x,
// subnormals included, as the C library's is; exact for 1 (0) and for the silence floor
// 1e-15 (-15). log10 of 0 is -infinity, of +infinity +infinity; negative numbers and NaN
// give NaN. Arithmetic and a constant table made while compiling: no call, no state.
#include <emmintrin.h>

namespace quelmar {

class Log10 {
 public:
  static double Of(double x) noexcept;

  // Of(a) and Of(b), to the last bit, computed side by side in one register: a
  // detector's window needs the logarithms of its peak and of its mean power at once.
  struct Two {
    double first;
    double second;
  };
  static Two OfTwo(double a, double b) noexcept {
    const __m128d logs = OfPair(_mm_set_pd(b, a));
    return Two{_mm_cvtsd_f64(logs), _mm_cvtsd_f64(_mm_unpackhi_pd(logs, logs))};
  }
  // The same on the two lanes of a register. The 32-bit build passes and returns a
  // register in a register, and two doubles through memory.
  static __m128d OfPair(__m128d x) noexcept;
};

}  // namespace quelmar
