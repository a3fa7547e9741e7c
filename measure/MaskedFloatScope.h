#pragma once
// Runs the code in its scope in the meter's own floating-point mode, whatever the
// caller set: every exception masked, SSE and x87; rounding to nearest; x87 precision
// of at least 53 bits. When it ends the caller has its exact MXCSR and x87 control word
// back, and its own status flags: those raised inside are dropped.
//
// Every entry point that the host or Windows calls and that computes opens one. A host
// that unmasks exceptions (MXCSR 0x1900 and x87 0x1332 are common) would otherwise trap
// in here at the first NaN, infinity or huge sample that meets an arithmetic
// instruction, and the C run-time's x87 maths would trap on a merely inexact result.
//
// Why the flags go back as the caller had them: an SSE flag never traps later, but it is
// the caller's record of its own arithmetic. An x87 flag is worse: raised here under our
// masks and left set under the caller's unmasked control word, it is a pending
// exception that fires at the caller's next x87 instruction, far from its cause.
//
// The audio path also flushes subnormals, as inputs and as results. A subnormal sample
// is some -6000 dB, far below the -150 dB that the power floor leaves, yet each one
// costs the processor a slow assist; flushed it costs what any other sample costs. The
// other entry points keep the caller's choice.
//
// The mode belongs to the calling thread, so the scope lives on that thread's stack and
// restores on every way out of it. Scopes nest: an inner one finds the mode set. A
// call costs three reads on the way in (MXCSR, x87 control and status word) and a
// write of the MXCSR and a read of the x87 status on the way out; the x87 is written
// only where it differs or where flags were raised inside.
#include <cstdint>

namespace quelmar {

class MaskedFloatScope {
 public:
  enum class Subnormals { kKeep, kFlush };

  explicit MaskedFloatScope(Subnormals subnormals = Subnormals::kKeep) noexcept;
  ~MaskedFloatScope();
  MaskedFloatScope(const MaskedFloatScope&) = delete;
  MaskedFloatScope& operator=(const MaskedFloatScope&) = delete;

  // The SSE control and status word as it is now.
  static uint32_t Mxcsr() noexcept;
  // Flush-to-zero (results) and denormals-are-zero (inputs).
  static constexpr uint32_t kFlushBits = 0x8040;
  // The six SSE exception masks.
  static constexpr uint32_t kSseMasks = 0x1F80;

 private:
  uint32_t mxcsr_;
  uint16_t x87Control_;
  uint16_t x87Status_;
};

}  // namespace quelmar
