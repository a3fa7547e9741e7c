#include "measure/FusedBlockAvx.h"

#include <cpuid.h>
#include <immintrin.h>

// Every function below that touches a 256-bit register carries this, and only they do:
// an inline function of a header compiled for AVX here could be the one copy the linker
// keeps for the whole library.
#define QUELMAR_AVX __attribute__((target("avx")))

namespace quelmar {

namespace {

// Sixteen samples as four groups of four doubles, named rather than indexed so that
// the compiler keeps them in registers.
struct Sixteen {
  __m256d a, b, c, d;
};

// Each reader loads sixteen samples (Load) or eight (LoadHalf, into a and b), copies
// their bytes to the output when asked, and hands them on as doubles.
struct Float64In {
  using Sample = double;
  template <bool kCopy>
  QUELMAR_AVX static Sixteen Load(const Sample* in, Sample* out) noexcept {
    const Sixteen v{_mm256_loadu_pd(in), _mm256_loadu_pd(in + 4), _mm256_loadu_pd(in + 8),
                    _mm256_loadu_pd(in + 12)};
    if (kCopy) {
      _mm256_storeu_pd(out, v.a);
      _mm256_storeu_pd(out + 4, v.b);
      _mm256_storeu_pd(out + 8, v.c);
      _mm256_storeu_pd(out + 12, v.d);
    }
    return v;
  }
  template <bool kCopy>
  QUELMAR_AVX static Sixteen LoadHalf(const Sample* in, Sample* out) noexcept {
    const __m256d a = _mm256_loadu_pd(in);
    const __m256d b = _mm256_loadu_pd(in + 4);
    if (kCopy) {
      _mm256_storeu_pd(out, a);
      _mm256_storeu_pd(out + 4, b);
    }
    return Sixteen{a, b, _mm256_setzero_pd(), _mm256_setzero_pd()};
  }
};

// 32 bytes moved as integers: they go out exactly as they came, NaNs too.
QUELMAR_AVX inline __m256i Copy32(const void* in, void* out, bool copy) noexcept {
  const __m256i v = _mm256_loadu_si256(static_cast<const __m256i*>(in));
  if (copy) _mm256_storeu_si256(static_cast<__m256i*>(out), v);
  return v;
}

struct Float32In {
  using Sample = float;
  QUELMAR_AVX static __m256d Wide(__m128 four) noexcept { return _mm256_cvtps_pd(four); }
  template <bool kCopy>
  QUELMAR_AVX static Sixteen Load(const Sample* in, Sample* out) noexcept {
    const __m256 lo = _mm256_castsi256_ps(Copy32(in, out, kCopy));
    const __m256 hi = _mm256_castsi256_ps(Copy32(in + 8, kCopy ? out + 8 : out, kCopy));
    return Sixteen{Wide(_mm256_castps256_ps128(lo)), Wide(_mm256_extractf128_ps(lo, 1)),
                   Wide(_mm256_castps256_ps128(hi)), Wide(_mm256_extractf128_ps(hi, 1))};
  }
  template <bool kCopy>
  QUELMAR_AVX static Sixteen LoadHalf(const Sample* in, Sample* out) noexcept {
    const __m256 v = _mm256_castsi256_ps(Copy32(in, out, kCopy));
    return Sixteen{Wide(_mm256_castps256_ps128(v)), Wide(_mm256_extractf128_ps(v, 1)),
                   _mm256_setzero_pd(), _mm256_setzero_pd()};
  }
};

struct Int32In {
  using Sample = int32_t;
  QUELMAR_AVX static __m256d Wide(__m128i four) noexcept { return _mm256_cvtepi32_pd(four); }
  template <bool kCopy>
  QUELMAR_AVX static Sixteen Load(const Sample* in, Sample* out) noexcept {
    const __m256i lo = Copy32(in, out, kCopy);
    const __m256i hi = Copy32(in + 8, kCopy ? out + 8 : out, kCopy);
    return Sixteen{Wide(_mm256_castsi256_si128(lo)), Wide(_mm256_extractf128_si256(lo, 1)),
                   Wide(_mm256_castsi256_si128(hi)), Wide(_mm256_extractf128_si256(hi, 1))};
  }
  template <bool kCopy>
  QUELMAR_AVX static Sixteen LoadHalf(const Sample* in, Sample* out) noexcept {
    const __m256i v = Copy32(in, out, kCopy);
    return Sixteen{Wide(_mm256_castsi256_si128(v)), Wide(_mm256_extractf128_si256(v, 1)),
                   _mm256_setzero_pd(), _mm256_setzero_pd()};
  }
};

// How far ahead of the loop its streams are asked for. The hardware finds the streams
// too, but later: a meter's blocks in, out and the doubles of two channels do not all fit
// the first-level cache beside each other, and each block is read once per call.
constexpr uintptr_t kAhead = 512;

// Asks for the cache lines kAhead bytes beyond the step of kBytes at `step`, to read
// (kWrite 0) or to write (1). An address beyond the block is fine: a prefetch never faults.
template <int kBytes, int kWrite>
QUELMAR_AVX inline void Ahead(const void* step) noexcept {
  const uintptr_t from = reinterpret_cast<uintptr_t>(step) + kAhead;
  for (int b = 0; b < kBytes; b += 64) {
    __builtin_prefetch(reinterpret_cast<const void*>(from + static_cast<uintptr_t>(b)), kWrite, 3);
  }
}

QUELMAR_AVX inline void Store(double* wide, const Sixteen& v, bool half) noexcept {
  _mm256_storeu_pd(wide, v.a);
  _mm256_storeu_pd(wide + 4, v.b);
  if (half) return;
  _mm256_storeu_pd(wide + 8, v.c);
  _mm256_storeu_pd(wide + 12, v.d);
}

QUELMAR_AVX inline double MaxOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_max_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

QUELMAR_AVX inline double SumOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// Per sixteen samples: four loads, the stores, four multiplies, maxima and adds, with
// one add to the running sum, so that its chain of additions does not hold the loop
// back.
template <typename Reader, bool kCopy, bool kWiden>
QUELMAR_AVX FusedBlockAvx::Piece Pass(const typename Reader::Sample* in,
                                      typename Reader::Sample* out, double* wide,
                                      int32_t count) noexcept {
  constexpr int kStep = 16 * static_cast<int>(sizeof(typename Reader::Sample));
  __m256d high = _mm256_setzero_pd();
  __m256d sum = _mm256_setzero_pd();
  int32_t at = 0;
  for (; at + 16 <= count; at += 16) {
    Ahead<kStep, 0>(in + at);
    if (kCopy) Ahead<kStep, 1>(out + at);
    if (kWiden) Ahead<16 * static_cast<int>(sizeof(double)), 1>(wide + at);
    const Sixteen v = Reader::template Load<kCopy>(in + at, kCopy ? out + at : nullptr);
    if (kWiden) Store(wide + at, v, false);
    const __m256d qa = _mm256_mul_pd(v.a, v.a);
    const __m256d qb = _mm256_mul_pd(v.b, v.b);
    const __m256d qc = _mm256_mul_pd(v.c, v.c);
    const __m256d qd = _mm256_mul_pd(v.d, v.d);
    high = _mm256_max_pd(high, _mm256_max_pd(_mm256_max_pd(qa, qb), _mm256_max_pd(qc, qd)));
    sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_add_pd(qa, qb), _mm256_add_pd(qc, qd)));
  }
  if (at < count) {
    const Sixteen v = Reader::template LoadHalf<kCopy>(in + at, kCopy ? out + at : nullptr);
    if (kWiden) Store(wide + at, v, true);
    const __m256d qa = _mm256_mul_pd(v.a, v.a);
    const __m256d qb = _mm256_mul_pd(v.b, v.b);
    high = _mm256_max_pd(high, _mm256_max_pd(qa, qb));
    sum = _mm256_add_pd(sum, _mm256_add_pd(qa, qb));
  }
  return FusedBlockAvx::Piece{MaxOfLanes(high), SumOfLanes(sum)};
}

template <typename Reader>
QUELMAR_AVX FusedBlockAvx::Piece PassAs(const void* in, void* out, double* wide,
                                        int32_t count) noexcept {
  using Sample = typename Reader::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  if (to == nullptr) {
    if (wide == nullptr) return Pass<Reader, false, false>(from, nullptr, nullptr, count);
    return Pass<Reader, false, true>(from, nullptr, wide, count);
  }
  if (wide == nullptr) return Pass<Reader, true, false>(from, to, nullptr, count);
  return Pass<Reader, true, true>(from, to, wide, count);
}

bool Detect() noexcept {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned int kOsSaves = 1u << 27;  // OSXSAVE: the system manages the state
  constexpr unsigned int kAvx = 1u << 28;
  if ((ecx & (kOsSaves | kAvx)) != (kOsSaves | kAvx)) return false;
  // The system must save both the 128-bit and the 256-bit halves (XCR0 bits 1 and 2).
  unsigned int low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0x6u) == 0x6u;
}

}  // namespace

bool FusedBlockAvx::Available() noexcept { return Detect(); }

QUELMAR_AVX FusedBlockAvx::Piece FusedBlockAvx::Measure(SampleKind kind, const void* in, void* out,
                                                        double* wide, int32_t count) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      return PassAs<Float64In>(in, out, wide, count);
    case SampleKind::kFloat32:
      return PassAs<Float32In>(in, out, wide, count);
    case SampleKind::kInt32:
      return PassAs<Int32In>(in, out, wide, count);
    case SampleKind::kInt16:
    case SampleKind::kUInt8:
    case SampleKind::kNone:
      break;
  }
  return Piece{0.0, 0.0};
}

}  // namespace quelmar
