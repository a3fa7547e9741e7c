#pragma once
// The audio path's inner loop: one pass over a stretch of one channel's samples that
// copies them to the output and, where they must be kept, to a second place, keeps their
// largest square and the sum of their squares relative to full scale, and counts clips
// from the comparisons it makes on the way.
//
// It gives what LevelDetector's element-wise passes give (ScaleInPlace, SquareInPlace,
// MaxOf, SumOf) and BlockProcessor's sample-by-sample clip count, with one difference
// in how, not what: the squares are summed in other order and, for finite samples of
// ordinary size, taken of the unscaled samples and scaled once, after summing and after
// taking the largest, which rounds differently in the last bits only.
//
// Written for SSE2, which both the native and the 32-bit Windows build have; long
// stretches go through FusedBlockAvx where the processor runs AVX, and 16- and 8-bit
// samples through IntegerBlock, in integers. Runs on the processing thread; allocates,
// locks and waits for nothing.
#include <cstdint>

#include "measure/PinBuffer.h"

namespace quelmar {

class FusedBlock {
 public:
  // The largest square and the sum of squares of a stretch, relative to full scale and
  // divided by 4^shift: shift is 0 unless a sample is so large that its squares would
  // overflow. A NaN or infinite sample counts as a full-scale one. All are 0 for an
  // empty stretch; neither is ever NaN or infinite.
  struct Sums {
    double max;
    double sum;
    int32_t shift;
  };

  // Clip counting carried from stretch to stretch: a sample whose magnitude reaches
  // level, or that is not finite, lengthens the run, and a run reaching maxCount counts
  // one clip and starts again.
  struct Clips {
    double level;
    int32_t maxCount;
    int32_t run;
    int32_t clips;
  };

  // Reads count samples of kind from in. Copies their bytes to out and to keep, each
  // unless null (neither may overlap in), and measures the samples as doubles multiplied
  // by scale. kind must not be kNone; scale must be finite and not 0
  // (LevelDetector::Take stands in for the 0 of ScaleInPlace).
  static Sums Convert(SampleKind kind, const void* in, void* out, void* keep, int32_t count,
                      double scale, Clips& clips) noexcept;

  // Measures count doubles that are already in place.
  static Sums Measure(const double* wide, int32_t count, double scale, Clips& clips) noexcept;

  // Only writes count samples of kind from in as doubles to wide.
  static void Widen(SampleKind kind, const void* in, double* wide, int32_t count) noexcept;

  // The inner loop of the passes, the widest the processor and the system run: SSE2;
  // AVX, 256-bit doubles (FusedBlockAvx); AVX2 with FMA, which adds 256-bit integers for
  // 16- and 8-bit samples (IntegerBlockAvx2; they take IntegerBlock's SSE2 pass
  // otherwise) and for the extremes and clip bits of 32-bit floats and integers, whose
  // squares it sums by fused multiply-add (FusedBlockAvx2), and packs the clip bits of
  // doubles; AVX-512 beside them, the same for doubles, 32-bit floats and integers in
  // 512-bit registers (FusedBlockAvx512), and AVX2's for 16- and 8-bit samples. All give
  // the same clip counts; sums of doubles may differ in the last bits, as they are added
  // in another order (and 32-bit integers' squares rounded once), those of integers are
  // exact in all.
  enum class Kernel { kSse2, kAvx, kAvx2, kAvx512 };
  static Kernel kernel() noexcept;
  // For tests and benchmarks, while nothing is processing. Returns false, changing
  // nothing, when this processor cannot run the kernel.
  static bool SelectKernel(Kernel kernel) noexcept;

  // Samples per clip check: one bit each in a 32-bit word.
  static constexpr int32_t kRunBits = 32;
  // Counts the clips of n <= kRunBits consecutive samples, one bit each from the lowest,
  // set for a sample that counts towards a clip (bits at n and above clear): for the
  // passes that find the bits their own way.
  static void CountRuns(Clips& clips, uint32_t bits, int32_t n) noexcept;
};

}  // namespace quelmar
