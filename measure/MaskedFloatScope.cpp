#include "measure/MaskedFloatScope.h"

namespace quelmar {

namespace {

// The environment as fnstenv stores it in 32-bit protected mode (and in 64-bit mode);
// each word's upper half is reserved.
struct X87Environment {
  uint32_t control;
  uint32_t status;
  uint32_t rest[5];
};
static_assert(sizeof(X87Environment) == 28, "fnstenv stores 28 bytes");

}  // namespace

void MaskedFloatScope::RestoreX87(uint16_t control, uint16_t status) noexcept {
  if ((status & kX87Flags) == 0) {
    // The common case: the caller had no flags, so clearing ours is enough.
    ClearX87Flags();
    LoadX87Control(control);
    return;
  }
  X87Environment env;
  asm volatile("fnstenv %0" : "=m"(env) : : "memory");
  env.control = (env.control & 0xFFFF0000u) | control;
  env.status = (env.status & ~static_cast<uint32_t>(kX87Flags)) | (status & kX87Flags);
  asm volatile("fldenv %0" : : "m"(env) : "memory");
}

}  // namespace quelmar
