#include "measure/FloatModeGuard.h"

#include <xmmintrin.h>

namespace quelmar {

FloatModeGuard::FloatModeGuard() noexcept : saved_(_mm_getcsr()) {
  // Writing the register stalls the pipeline; skip it when the flags are already set.
  if ((saved_ & kFlushBits) != kFlushBits) _mm_setcsr(saved_ | kFlushBits);
}

FloatModeGuard::~FloatModeGuard() {
  if ((saved_ & kFlushBits) != kFlushBits) _mm_setcsr(saved_);
}

uint32_t FloatModeGuard::Current() noexcept { return _mm_getcsr(); }

}  // namespace quelmar
