#pragma once
// Flushes subnormal numbers to zero, as inputs and as results, for as long as it lives,
// and then puts the floating-point control state back as it found it.
//
// A subnormal sample is some -6000 dB, far below the -150 dB that the power floor
// leaves, yet each one costs the processor a slow assist; with the flags set it costs
// what any other sample costs. The state belongs to the calling thread, so the guard
// lives on that thread's stack and restores on every way out of its scope.
#include <cstdint>

namespace quelmar {

class FloatModeGuard {
 public:
  FloatModeGuard() noexcept;
  ~FloatModeGuard();
  FloatModeGuard(const FloatModeGuard&) = delete;
  FloatModeGuard& operator=(const FloatModeGuard&) = delete;

  // The SSE control and status word as it is now.
  static uint32_t Current() noexcept;
  // Flush-to-zero (results) and denormals-are-zero (inputs).
  static constexpr uint32_t kFlushBits = 0x8040;

 private:
  uint32_t saved_;
};

}  // namespace quelmar
