#include "measure/MaskedFloatScope.h"

#include <xmmintrin.h>

namespace quelmar {

namespace {

constexpr uint32_t kSseRounding = 0x6000;
constexpr uint16_t kX87Masks = 0x003F;
constexpr uint16_t kX87Precision = 0x0300;
constexpr uint16_t kX87Double = 0x0200;
constexpr uint16_t kX87Rounding = 0x0C00;
// The exception flags, the stack fault and the error summary: what arithmetic leaves
// behind. The condition codes and the stack top are no caller's to keep.
constexpr uint16_t kX87Flags = 0x00FF;
// Set when an unmasked exception is pending.
constexpr uint16_t kX87ErrorSummary = 0x0080;

// The no-wait forms throughout: none of them may fire a pending exception.
uint16_t X87Control() noexcept {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

uint16_t X87Status() noexcept {
  uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status) : : "memory");
  return status;
}

void LoadX87Control(uint16_t control) noexcept {
  asm volatile("fldcw %0" : : "m"(control) : "memory");
}

void ClearX87Flags() noexcept { asm volatile("fnclex" : : : "memory"); }

// The environment as fnstenv stores it in 32-bit protected mode (and in 64-bit mode);
// each word's upper half is reserved.
struct X87Environment {
  uint32_t control;
  uint32_t status;
  uint32_t rest[5];
};
static_assert(sizeof(X87Environment) == 28, "fnstenv stores 28 bytes");

// The caller's own flags back, and its control word with them.
void RestoreX87(uint16_t control, uint16_t status) noexcept {
  X87Environment env;
  asm volatile("fnstenv %0" : "=m"(env) : : "memory");
  env.control = (env.control & 0xFFFF0000u) | control;
  env.status = (env.status & ~static_cast<uint32_t>(kX87Flags)) | (status & kX87Flags);
  asm volatile("fldenv %0" : : "m"(env) : "memory");
}

}  // namespace

MaskedFloatScope::MaskedFloatScope(Subnormals subnormals) noexcept
    : mxcsr_(_mm_getcsr()), x87Control_(X87Control()), x87Status_(X87Status()) {
  uint32_t mxcsr = (mxcsr_ | kSseMasks) & ~kSseRounding;
  if (subnormals == Subnormals::kFlush) mxcsr |= kFlushBits;
  if (mxcsr != mxcsr_) _mm_setcsr(mxcsr);

  // A caller's pending exception would fire at our first x87 instruction; it is handed
  // back pending, as it came, on the way out.
  if ((x87Status_ & kX87ErrorSummary) != 0) ClearX87Flags();
  uint16_t control = (x87Control_ | kX87Masks) & ~kX87Rounding;
  // Code built for Windows counts on at least double precision from the x87; single
  // would cost digits wherever it is used.
  if ((control & kX87Precision) < kX87Double) control = (control & ~kX87Precision) | kX87Double;
  if (control != x87Control_) LoadX87Control(control);
}

MaskedFloatScope::~MaskedFloatScope() {
  // Written whether or not it changed: that drops the flags raised inside, and costs
  // less than reading the register to see.
  _mm_setcsr(mxcsr_);
  const uint16_t raised = (X87Status() ^ x87Status_) & kX87Flags;
  if (raised == 0) {
    if (X87Control() != x87Control_) LoadX87Control(x87Control_);
  } else if ((x87Status_ & kX87Flags) == 0) {
    // The common case: the caller had no flags, so clearing ours is enough.
    ClearX87Flags();
    LoadX87Control(x87Control_);
  } else {
    RestoreX87(x87Control_, x87Status_);
  }
}

uint32_t MaskedFloatScope::Mxcsr() noexcept { return _mm_getcsr(); }

}  // namespace quelmar
