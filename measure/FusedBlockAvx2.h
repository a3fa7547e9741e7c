#pragma once
// FusedBlockAvx's loop for 32-bit floats and integers on processors that also run AVX2
// and FMA. The largest magnitude and the clip bits come from the samples' own 32 bits,
// in integers: for a float with its sign cleared, the order of the bits is the order of
// the magnitudes, NaN and infinity above every finite one, and an integer is its own
// magnitude. Only the sum of squares is taken in doubles, one fused multiply-add per four
// samples; the one largest sample is squared at the end.
//
// The squares of 32-bit floats are exact in doubles (24-bit mantissas), so a fused add
// rounds as a multiply and an add would; those of 32-bit integers (up to 62 bits) round
// once instead of twice, which moves the last bits of the sum only.
//
// Only this file's own functions are compiled for AVX2 and FMA; FusedBlock calls them
// after asking Available(), so the library still runs on SSE2 alone. Runs on the
// processing thread; allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/FusedBlockAvx.h"
#include "measure/PinBuffer.h"

namespace quelmar {

class FusedBlockAvx2 {
 public:
  // Whether the processor has AVX2 and FMA and the system saves the 256-bit registers.
  // Asks the processor each time: for the library's start, not for the audio path.
  static bool Available() noexcept;

  // As FusedBlockAvx::Measure for kFloat32 and kInt32 samples (count a multiple of 8),
  // with the clip level itself in place of its square: bit i of word w of over is set
  // where sample 32w + i, as a double, is not of magnitude less than level (NaN
  // included). The words are written only when the piece's largest magnitude reaches
  // the level (over is 0 otherwise); max is that magnitude squared, NaN where a sample
  // is NaN.
  static FusedBlockAvx::Piece Measure(SampleKind kind, const void* in, void* out, void* keep,
                                      int32_t count, double level, uint32_t* over) noexcept;

  // FusedBlockAvx's clip bits of count (a multiple of 8) doubles, those whose squares are
  // not less than threshold, into words of 32 as it writes them; returns them all ORed
  // together. AVX2 packs 32 samples' compares into one mask.
  static uint32_t Float64Words(const double* in, int32_t count, double threshold,
                               uint32_t* over) noexcept;
};

}  // namespace quelmar
