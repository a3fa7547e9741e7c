#pragma once
// FusedBlock's pass for 16- and 8-bit samples, in integers: their squares and the sums
// of them are exact in 32- and 64-bit lanes, so nothing needs widening to doubles. The sum becomes
// a double once, and is the very sum the doubles would give as long as it stays below 2^52
// (stretches below 2^21 samples; a block has at most 2^20); the largest square is that of the
// largest magnitude. Clips are found by integer comparisons, only in a piece whose extremes say
// that one may be there.
//
// 8-bit samples are unsigned around 128: measured as (x - 128) * 256, on the 16-bit
// scale, and summed as (x - 128)^2, multiplied by 2^16 once at the end.
//
// Written for SSE2; IntegerBlockAvx2 does the same in 256-bit registers where the
// processor has AVX2. Runs on the processing thread; allocates, locks and waits for
// nothing.
#include <cstdint>

#include "measure/FusedBlock.h"
#include "measure/PinBuffer.h"

namespace quelmar {

class IntegerBlock {
 public:
  // As FusedBlock::Convert, for kind kInt16 or kUInt8 only; avx2 takes the bulk of the
  // stretch through IntegerBlockAvx2, which the caller has found Available().
  static FusedBlock::Sums Convert(SampleKind kind, const void* in, void* out, void* keep,
                                  int32_t count, double scale, FusedBlock::Clips& clips,
                                  bool avx2) noexcept;

  // The clip level on the format's own scale (8-bit samples as x - 128): a sample
  // counts towards a clip when its value is above `above` or below `below`, that is when
  // its magnitude is `reach` or more (0: every sample; beyond the largest magnitude,
  // none).
  struct Limits {
    int32_t above;
    int32_t below;
    int32_t reach;
  };
  // What a bulk pass measures, on the format's own scale: the sum of the squares,
  // exactly, and the largest magnitude. The sum is a double, which holds it exactly for
  // stretches below 2^21 samples (at most 2^51), so that it moves through one register:
  // the 32-bit build took a 64-bit integer apart into halves and read it back whole,
  // a load the processor cannot forward from the stores.
  struct Measured {
    double sum;
    int32_t magnitude;
  };

  // The bulk passes, count a multiple of 8. Copy the samples' bytes to out and to keep,
  // each unless null, and count the clips of each piece of kPiece samples whose extremes reach
  // the limits, continuing the run in clips.
  static Measured Int16(const int16_t* in, int16_t* out, int16_t* keep, int32_t count,
                        const Limits& limits, FusedBlock::Clips& clips) noexcept;
  static Measured UInt8(const uint8_t* in, uint8_t* out, uint8_t* keep, int32_t count,
                        const Limits& limits, FusedBlock::Clips& clips) noexcept;

  // One bit per sample that reaches the limits, for n <= 32 samples.
  static uint32_t Int16Bits(const int16_t* in, int32_t n, const Limits& limits) noexcept;
  static uint32_t UInt8Bits(const uint8_t* in, int32_t n, const Limits& limits) noexcept;

  // Samples per piece: a piece whose extremes reach the clip level is read again for
  // its clip bits while it is still in the first-level cache (2 KiB of 16-bit samples).
  // As long as the default window, so that a window's stretch pays the piece's own
  // reductions once.
  static constexpr int32_t kPiece = 1024;
};

}  // namespace quelmar
