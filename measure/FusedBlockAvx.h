#pragma once
// FusedBlock's inner loop in 256-bit registers, for processors and systems that run
// AVX. What holds the loop back is storing: the processors we measured store one
// register a cycle, whatever its width, and the pass stores every sample once or twice
// (the copy, the kept copy). With 32 bytes to a store the loop takes half the time on
// blocks in the first-level cache; blocks that come from further away gain less.
//
// Only this file's own functions are compiled for AVX; FusedBlock calls them after
// asking Available(), so the library still runs on SSE2 alone. Runs on the processing
// thread; allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/PinBuffer.h"

namespace quelmar {

class FusedBlockAvx {
 public:
  // The largest square and the sum of squares of a piece of unscaled samples, and the
  // clip bits of all its words ORed together.
  struct Piece {
    double max;
    double sum;
    uint32_t over;
  };

  // Whether the processor has AVX and the system saves its registers. Asks the
  // processor each time: for the library's start, not for the audio path.
  static bool Available() noexcept;

  // Reads count samples of kind from in, count a multiple of 8. Copies their bytes to
  // out and to keep, each unless null, and returns the largest square and the sum of
  // the squares of the samples as doubles. max leaves NaNs out only as far as the
  // processor's maximum does (the caller measures again the exact way whenever the sum
  // is not finite). Writes (count + 31) / 32 words to over, bit i of word w set where
  // the square of sample 32w + i is not less than threshold (NaN squares included).
  // kind is kFloat64, kFloat32 or kInt32: 16- and 8-bit samples are IntegerBlock's.
  static Piece Measure(SampleKind kind, const void* in, void* out, void* keep, int32_t count,
                       double threshold, uint32_t* over) noexcept;
};

}  // namespace quelmar
