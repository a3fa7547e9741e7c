#pragma once
// Calls a function with raw argument words and reports what the call did to the stack
// and to the registers the callee must preserve. This is how the tests check calling
// conventions: a callee-pops function leaves ESP where it was before the arguments
// were pushed.
#include <cstdint>
#include <cstring>
#include <vector>

namespace probe {

struct ProbeResult {
  uint32_t eax;
  uint32_t edx;
  // ESP after the call minus ESP before the arguments were pushed: 0 when the callee
  // popped exactly its arguments, -4 per word it left, positive when it took too many.
  int32_t espDelta;
  bool esiKept;
  bool ediKept;
};

// Pushes args (args[0] last, so that it lands at the lowest address, as a C call does),
// loads ECX, calls fn. The stack is first aligned to 16 and then lowered by misalign
// bytes, so that the callee can be shown every alignment a 32-bit host may hand it.
ProbeResult Call(const void* fn, const std::vector<uint32_t>& args, uint32_t ecx = 0,
                 uint32_t misalign = 0);

// The words of a pointer or an integer, for building argument lists.
inline uint32_t Word(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
inline uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// The address of a function pointer of any type, as the probe takes it.
template <typename Fn>
const void* Address(Fn fn) {
  static_assert(sizeof(Fn) == sizeof(void*), "function pointers are one word");
  const void* p;
  std::memcpy(&p, &fn, sizeof p);
  return p;
}

}  // namespace probe
