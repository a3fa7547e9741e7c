#include "measure/FusedBlockAvx.h"

#include <cpuid.h>
#include <immintrin.h>

// Every function below that touches a 256-bit register carries this, and only they do:
// an inline function of a header compiled for AVX here could be the one copy the linker
// keeps for the whole library.
#define QUELMAR_AVX __attribute__((target("avx")))

namespace quelmar {

namespace {

// Eight samples as two groups of four doubles: few enough registers that the 32-bit
// build, which has eight, keeps the loop's accumulators and threshold beside them.
struct Eight {
  __m256d a, b;
};

// 32 bytes moved as integers: they go out exactly as they came, NaNs too.
template <bool kCopy, bool kKeep>
QUELMAR_AVX inline __m256i Copy32(const void* in, void* out, void* keep) noexcept {
  const __m256i v = _mm256_loadu_si256(static_cast<const __m256i*>(in));
  if (kCopy) _mm256_storeu_si256(static_cast<__m256i*>(out), v);
  if (kKeep) _mm256_storeu_si256(static_cast<__m256i*>(keep), v);
  return v;
}

// Each reader loads eight samples, copies their bytes to the output and to the kept
// copy when asked, and hands them on as doubles.
struct Float64In {
  using Sample = double;
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    const __m256d a = _mm256_loadu_pd(in);
    const __m256d b = _mm256_loadu_pd(in + 4);
    if (kCopy) {
      _mm256_storeu_pd(out, a);
      _mm256_storeu_pd(out + 4, b);
    }
    if (kKeep) {
      _mm256_storeu_pd(keep, a);
      _mm256_storeu_pd(keep + 4, b);
    }
    return Eight{a, b};
  }
};

struct Float32In {
  using Sample = float;
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    const __m256 v = _mm256_castsi256_ps(Copy32<kCopy, kKeep>(in, out, keep));
    return Eight{_mm256_cvtps_pd(_mm256_castps256_ps128(v)),
                 _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
  }
};

struct Int32In {
  using Sample = int32_t;
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    const __m256i v = Copy32<kCopy, kKeep>(in, out, keep);
    return Eight{_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)),
                 _mm256_cvtepi32_pd(_mm256_extractf128_si256(v, 1))};
  }
};

// How far ahead of the loop its streams are asked for. The hardware finds the streams
// too, but later: a meter's blocks in, out and the kept copy of two channels do not all
// fit the first-level cache beside each other, and each block is read once per call.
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

QUELMAR_AVX inline double MaxOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_max_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

QUELMAR_AVX inline double SumOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// Eight samples' squares, their partial largest and sum.
struct Step {
  __m256d qa, qb;
  __m256d high;
  __m256d sum;
};

template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX inline Step EightAt(const typename Reader::Sample* in, typename Reader::Sample* out,
                                typename Reader::Sample* keep, int32_t at) noexcept {
  const Eight v = Reader::template Load<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                                      kKeep ? keep + at : nullptr);
  const __m256d qa = _mm256_mul_pd(v.a, v.a);
  const __m256d qb = _mm256_mul_pd(v.b, v.b);
  return Step{qa, qb, _mm256_max_pd(qa, qb), _mm256_add_pd(qa, qb)};
}

// One bit for each of eight squares that reach the threshold, NaNs included ("not less
// than" holds for them), in sample order: the two compares' low halves of each 64-bit
// lane, gathered into one register of eight, so that one mask move does eight samples.
QUELMAR_AVX inline uint32_t Bits(const Step& s, __m256d threshold) noexcept {
  const __m256d a = _mm256_cmp_pd(s.qa, threshold, _CMP_NLT_UQ);
  const __m256d b = _mm256_cmp_pd(s.qb, threshold, _CMP_NLT_UQ);
  // [a0 a1 | b0 b1] and [a2 a3 | b2 b3], then the low halves of their lanes in order.
  const __m256 lo = _mm256_castpd_ps(_mm256_permute2f128_pd(a, b, 0x20));
  const __m256 hi = _mm256_castpd_ps(_mm256_permute2f128_pd(a, b, 0x31));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_shuffle_ps(lo, hi, 0x88)));
}

// Per 32 samples: eight loads or fewer, the stores, eight multiplies, maxima and adds,
// one add to the running sum and one maximum, so that their chains do not hold the loop
// back, and one compare of the largest square with the threshold. Only where that finds
// one do the eight compares for the word of clip bits follow.
template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX FusedBlockAvx::Piece Pass(const typename Reader::Sample* in,
                                      typename Reader::Sample* out, typename Reader::Sample* keep,
                                      int32_t count, double threshold, uint32_t* over) noexcept {
  constexpr int kStep = 32 * static_cast<int>(sizeof(typename Reader::Sample));
  const __m256d t = _mm256_set1_pd(threshold);
  __m256d high = _mm256_setzero_pd();
  __m256d sum = _mm256_setzero_pd();
  uint32_t any = 0;
  int32_t at = 0;
  for (; at + 32 <= count; at += 32) {
    Ahead<kStep, 0>(in + at);
    if (kCopy) Ahead<kStep, 1>(out + at);
    if (kKeep) Ahead<kStep, 1>(keep + at);
    const Step s0 = EightAt<Reader, kCopy, kKeep>(in, out, keep, at);
    const Step s1 = EightAt<Reader, kCopy, kKeep>(in, out, keep, at + 8);
    const Step s2 = EightAt<Reader, kCopy, kKeep>(in, out, keep, at + 16);
    const Step s3 = EightAt<Reader, kCopy, kKeep>(in, out, keep, at + 24);
    const __m256d high32 =
        _mm256_max_pd(_mm256_max_pd(s0.high, s1.high), _mm256_max_pd(s2.high, s3.high));
    high = _mm256_max_pd(high, high32);
    sum = _mm256_add_pd(
        sum, _mm256_add_pd(_mm256_add_pd(s0.sum, s1.sum), _mm256_add_pd(s2.sum, s3.sum)));
    uint32_t word = 0;
    if (_mm256_movemask_pd(_mm256_cmp_pd(high32, t, _CMP_NLT_UQ)) != 0) {
      word = Bits(s0, t) | Bits(s1, t) << 8 | Bits(s2, t) << 16 | Bits(s3, t) << 24;
    }
    over[at / 32] = word;
    any |= word;
  }
  if (at < count) {
    uint32_t word = 0;
    for (int32_t shift = 0; at < count; at += 8, shift += 8) {
      const Step s = EightAt<Reader, kCopy, kKeep>(in, out, keep, at);
      high = _mm256_max_pd(high, s.high);
      sum = _mm256_add_pd(sum, s.sum);
      word |= Bits(s, t) << shift;
    }
    over[(at - 1) / 32] = word;
    any |= word;
  }
  return FusedBlockAvx::Piece{MaxOfLanes(high), SumOfLanes(sum), any};
}

template <typename Reader>
QUELMAR_AVX FusedBlockAvx::Piece PassAs(const void* in, void* out, void* keep, int32_t count,
                                        double threshold, uint32_t* over) noexcept {
  using Sample = typename Reader::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  Sample* kept = static_cast<Sample*>(keep);
  if (to == nullptr) {
    if (kept == nullptr)
      return Pass<Reader, false, false>(from, nullptr, nullptr, count, threshold, over);
    return Pass<Reader, false, true>(from, nullptr, kept, count, threshold, over);
  }
  if (kept == nullptr) return Pass<Reader, true, false>(from, to, nullptr, count, threshold, over);
  return Pass<Reader, true, true>(from, to, kept, count, threshold, over);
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
                                                        void* keep, int32_t count, double threshold,
                                                        uint32_t* over) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      return PassAs<Float64In>(in, out, keep, count, threshold, over);
    case SampleKind::kFloat32:
      return PassAs<Float32In>(in, out, keep, count, threshold, over);
    case SampleKind::kInt32:
      return PassAs<Int32In>(in, out, keep, count, threshold, over);
    case SampleKind::kInt16:
    case SampleKind::kUInt8:
    case SampleKind::kNone:
      break;
  }
  return Piece{0.0, 0.0, 0};
}

}  // namespace quelmar
