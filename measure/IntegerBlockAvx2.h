#pragma once
// IntegerBlock's bulk passes in 256-bit registers, for processors and systems that run
// AVX2: thirty-two 16-bit or 8-bit samples a step instead of sixteen, and thirty-two clip
// bits from one comparison of 8-bit samples, with the same results as IntegerBlock's.
//
// Only this file's own functions are compiled for AVX2; the dispatch takes them after
// asking Available(), so the library still runs on SSE2 alone. Runs on the processing
// thread; allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/IntegerBlock.h"

namespace quelmar {

class IntegerBlockAvx2 {
 public:
  // Whether the processor has AVX2 and the system saves the 256-bit registers. Asks the
  // processor each time: for the library's start, not for the audio path.
  static bool Available() noexcept;

  // As IntegerBlock::Int16 and UInt8: count a multiple of 8; out and keep may be null.
  static IntegerBlock::Measured Int16(const int16_t* in, int16_t* out, int16_t* keep, int32_t count,
                                      const IntegerBlock::Limits& limits,
                                      FusedBlock::Clips& clips) noexcept;
  static IntegerBlock::Measured UInt8(const uint8_t* in, uint8_t* out, uint8_t* keep, int32_t count,
                                      const IntegerBlock::Limits& limits,
                                      FusedBlock::Clips& clips) noexcept;

  // A whole short stretch, count from kShort16 to 2 * kShort16 16-bit samples or from
  // kShort8 to 2 * kShort8 8-bit ones: copied, measured and its clips counted, in two
  // 16-byte registers that overlap, without the pieces' loops and reductions.
  static constexpr int32_t kShort16 = 8;
  static constexpr int32_t kShort8 = 16;
  static IntegerBlock::Measured Int16Short(const int16_t* in, int16_t* out, int16_t* keep,
                                           int32_t count, const IntegerBlock::Limits& limits,
                                           FusedBlock::Clips& clips) noexcept;
  static IntegerBlock::Measured UInt8Short(const uint8_t* in, uint8_t* out, uint8_t* keep,
                                           int32_t count, const IntegerBlock::Limits& limits,
                                           FusedBlock::Clips& clips) noexcept;
};

}  // namespace quelmar
