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
//
// Inline: the audio path opens one per block, and the calls cost about as much as the
// instructions themselves. The rare ways out (flags the caller had, a pending exception)
// stay out of line.
#include <xmmintrin.h>

#include <cstdint>

namespace quelmar {

class MaskedFloatScope {
 public:
  enum class Subnormals { kKeep, kFlush };
  // What the code inside does with the x87. kUsed: anything, so the x87 is set and
  // handed back as above. kUnused: nothing at all, so the scope leaves the x87 as it is,
  // a caller's pending exception included, and saves reading it twice (some 9 ns a
  // block in the 32-bit DLL). Only for code held to that by a test: the audio path, which
  // a test runs with an exception pending that any x87 instruction would fire.
  enum class X87 { kUsed, kUnused };

  explicit MaskedFloatScope(Subnormals subnormals = Subnormals::kKeep,
                            X87 x87 = X87::kUsed) noexcept
      : mxcsr_(_mm_getcsr()),
        x87Used_(x87 == X87::kUsed),
        x87Control_(x87Used_ ? X87Control() : 0),
        x87Status_(x87Used_ ? X87Status() : 0) {
    uint32_t mxcsr = (mxcsr_ | kSseMasks) & ~kSseRounding;
    if (subnormals == Subnormals::kFlush) mxcsr |= kFlushBits;
    if (mxcsr != mxcsr_) _mm_setcsr(mxcsr);
    if (!x87Used_) return;
    // A caller's pending exception would fire at our first x87 instruction; it is
    // handed back pending, as it came, on the way out.
    if ((x87Status_ & kX87ErrorSummary) != 0) ClearX87Flags();
    uint16_t control = (x87Control_ | kX87Masks) & ~kX87Rounding;
    // Code built for Windows counts on at least double precision from the x87; single
    // would cost digits wherever it is used.
    if ((control & kX87Precision) < kX87Double) {
      control = static_cast<uint16_t>((control & ~kX87Precision) | kX87Double);
    }
    if (control != x87Control_) LoadX87Control(control);
  }

  ~MaskedFloatScope() {
    // Written whether or not it changed: that drops the flags raised inside, and costs
    // less than reading the register to see.
    _mm_setcsr(mxcsr_);
    if (!x87Used_) return;
    const uint16_t raised = (X87Status() ^ x87Status_) & kX87Flags;
    if (raised == 0) {
      if (X87Control() != x87Control_) LoadX87Control(x87Control_);
    } else {
      RestoreX87(x87Control_, x87Status_);
    }
  }

  MaskedFloatScope(const MaskedFloatScope&) = delete;
  MaskedFloatScope& operator=(const MaskedFloatScope&) = delete;

  // The SSE control and status word as it is now.
  static uint32_t Mxcsr() noexcept { return _mm_getcsr(); }
  // Flush-to-zero (results) and denormals-are-zero (inputs).
  static constexpr uint32_t kFlushBits = 0x8040;
  // The six SSE exception masks.
  static constexpr uint32_t kSseMasks = 0x1F80;

 private:
  static constexpr uint32_t kSseRounding = 0x6000;
  static constexpr uint16_t kX87Masks = 0x003F;
  static constexpr uint16_t kX87Precision = 0x0300;
  static constexpr uint16_t kX87Double = 0x0200;
  static constexpr uint16_t kX87Rounding = 0x0C00;
  // The exception flags, the stack fault and the error summary: what arithmetic leaves
  // behind. The condition codes and the stack top are no caller's to keep.
  static constexpr uint16_t kX87Flags = 0x00FF;
  // Set when an unmasked exception is pending.
  static constexpr uint16_t kX87ErrorSummary = 0x0080;

  // The no-wait forms throughout: none of them may fire a pending exception.
  static uint16_t X87Control() noexcept {
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control) : : "memory");
    return control;
  }
  static uint16_t X87Status() noexcept {
    uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status;
  }
  static void LoadX87Control(uint16_t control) noexcept {
    asm volatile("fldcw %0" : : "m"(control) : "memory");
  }
  static void ClearX87Flags() noexcept { asm volatile("fnclex" : : : "memory"); }
  // The caller's control word and flags back, after flags were raised inside.
  static void RestoreX87(uint16_t control, uint16_t status) noexcept;

  uint32_t mxcsr_;
  bool x87Used_;
  uint16_t x87Control_;
  uint16_t x87Status_;
};

}  // namespace quelmar
