#include "benchmarks/support/FastCopy.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "measure/FusedBlockAvx.h"

namespace quelmar_bench {

namespace {

// Where the audio path would take its AVX loop, so that both stand on the same ground.
const FastCopy::Width gWidth =
    quelmar::FusedBlockAvx::Available() ? FastCopy::Width::kAvx : FastCopy::Width::kSse2;

// Fewer bytes than one vector: the few sizes a block of 8- or 16-bit samples leaves, each
// as two overlapping moves of a power of two.
inline void CopySmall(unsigned char* out, const unsigned char* in, size_t bytes) noexcept {
  if (bytes >= 8) {
    uint64_t a, b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + bytes - 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + bytes - 8, &b, 8);
  } else if (bytes >= 4) {
    uint32_t a, b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, in + bytes - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + bytes - 4, &b, 4);
  } else {
    for (size_t i = 0; i < bytes; ++i) out[i] = in[i];
  }
}

// 16 bytes at a time, four in flight; the last vector overlaps the one before it rather
// than ending in a byte loop.
void CopySse2(unsigned char* out, const unsigned char* in, size_t bytes) noexcept {
  if (bytes < 16) {
    CopySmall(out, in, bytes);
    return;
  }
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + bytes - 16));
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 48), d);
  }
  for (; i + 16 <= bytes; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes - 16), last);
}

// The same with 32-byte vectors. Compiled for AVX on its own, so nothing else in the
// program is; the compiler clears the upper halves on the way out.
__attribute__((target("avx"))) void CopyAvx(unsigned char* out, const unsigned char* in,
                                            size_t bytes) noexcept {
  if (bytes < 32) {
    if (bytes >= 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + bytes - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes - 16), b);
    } else {
      CopySmall(out, in, bytes);
    }
    return;
  }
  const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + bytes - 32));
  size_t i = 0;
  for (; i + 128 <= bytes; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 96));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 64), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 96), d);
  }
  for (; i + 32 <= bytes; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + bytes - 32), last);
}

}  // namespace

void FastCopy::Copy(void* out, const void* in, size_t bytes) noexcept {
  auto* to = static_cast<unsigned char*>(out);
  const auto* from = static_cast<const unsigned char*>(in);
  if (gWidth == Width::kAvx) {
    CopyAvx(to, from, bytes);
  } else {
    CopySse2(to, from, bytes);
  }
}

FastCopy::Width FastCopy::width() noexcept { return gWidth; }

const char* FastCopy::NameOf(Width width) noexcept {
  return width == Width::kAvx ? "AVX, 32-byte loads and stores"
                              : "SSE2, 16-byte loads and stores (no AVX here)";
}

}  // namespace quelmar_bench
