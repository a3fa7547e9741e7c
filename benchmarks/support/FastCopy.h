#pragma once
// The benchmarks' yardstick: a copy of the same bytes as fast as this processor moves
// them, so that a cost "in copies" is against what the memory and the core can do rather
// than against the C run-time's memcpy (about half as fast in the 32-bit Windows one).
//
// 32-byte AVX loads and stores where the processor and the system run AVX, else 16-byte
// SSE2 ones; chosen once, when the program starts. Unaligned loads and stores, so any
// alignment the buffers have is taken as it is.
#include <cstddef>

namespace quelmar_bench {

class FastCopy {
 public:
  enum class Width { kSse2, kAvx };

  // Copies bytes from in to out; they must not overlap.
  static void Copy(void* out, const void* in, size_t bytes) noexcept;

  // What Copy uses, and its name for the benchmarks' reports.
  static Width width() noexcept;
  static const char* NameOf(Width width) noexcept;
};

}  // namespace quelmar_bench
