#pragma once
// FusedBlock's inner loop in 512-bit registers, for processors that run AVX-512 beside
// AVX2 and FMA. What holds the 256-bit loops back differs by format: for doubles the
// stores, which the processors we measured take at a number of registers rather than
// of bytes a cycle, so that 64 bytes to a store move a piece in the first-level cache
// in less time; for 32-bit floats and integers the conversions to doubles, one
// instruction per eight samples here against one per four.
//
// It does what FusedBlockAvx does for doubles and FusedBlockAvx2 for 32-bit floats and
// integers, with the same results: the same largest square (NaN left to the caller's
// re-measure as there), the sum of squares in another order, the same clip bits.
//
// Only this file's own functions are compiled for AVX-512; FusedBlock calls them after
// asking Available(), so the library still runs on SSE2 alone. Runs on the processing
// thread; allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/FusedBlockAvx.h"
#include "measure/PinBuffer.h"

namespace quelmar {

class FusedBlockAvx512 {
 public:
  // Whether the processor has AVX-512 (its foundation), AVX2 and FMA, and the system
  // saves the 512-bit registers and the mask registers. Asks the processor each time:
  // for the library's start, not for the audio path.
  static bool Available() noexcept;

  // Reads count samples of kind from in (kFloat64, kFloat32 or kInt32, count a multiple
  // of 8), copies their bytes to out and to keep, each unless null, and measures them:
  // for kFloat64 as FusedBlockAvx::Measure does with threshold, the square of the clip
  // level; for kFloat32 and kInt32 as FusedBlockAvx2::Measure does with level, the clip
  // level itself. The pointers may have any alignment: the stores fall on 64-byte
  // boundaries in out (or, without out, in keep) from the first such boundary on.
  static FusedBlockAvx::Piece Measure(SampleKind kind, const void* in, void* out, void* keep,
                                      int32_t count, double threshold, double level,
                                      uint32_t* over) noexcept;
};

}  // namespace quelmar
