#include "measure/FusedBlockAvx.h"

#include <cpuid.h>
#include <immintrin.h>

#include <type_traits>

#include "measure/FusedBlock.h"
#include "measure/FusedBlockAvx2.h"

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

QUELMAR_AVX inline double MaxOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_max_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

QUELMAR_AVX inline double SumOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// Eight samples' squares: their largest into high, their sum returned.
template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX inline __m256d SquaresAt(const typename Reader::Sample* in,
                                     typename Reader::Sample* out, typename Reader::Sample* keep,
                                     int32_t at, __m256d& high) noexcept {
  const Eight v = Reader::template Load<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                                      kKeep ? keep + at : nullptr);
  const __m256d qa = _mm256_mul_pd(v.a, v.a);
  const __m256d qb = _mm256_mul_pd(v.b, v.b);
  high = _mm256_max_pd(high, _mm256_max_pd(qa, qb));
  return _mm256_add_pd(qa, qb);
}

// Sixteen samples' squares into high and sum: one maximum and one add on each running
// value, so that neither chain holds the loop back, and four squares alive at most.
template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX inline void SixteenAt(const typename Reader::Sample* in, typename Reader::Sample* out,
                                  typename Reader::Sample* keep, int32_t at, __m256d& high,
                                  __m256d& sum) noexcept {
  const Eight v = Reader::template Load<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                                      kKeep ? keep + at : nullptr);
  const Eight w = Reader::template Load<kCopy, kKeep>(in + at + 8, kCopy ? out + at + 8 : nullptr,
                                                      kKeep ? keep + at + 8 : nullptr);
  const __m256d qa = _mm256_mul_pd(v.a, v.a);
  const __m256d qb = _mm256_mul_pd(v.b, v.b);
  const __m256d qc = _mm256_mul_pd(w.a, w.a);
  const __m256d qd = _mm256_mul_pd(w.b, w.b);
  high = _mm256_max_pd(high, _mm256_max_pd(_mm256_max_pd(qa, qb), _mm256_max_pd(qc, qd)));
  sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_add_pd(qa, qb), _mm256_add_pd(qc, qd)));
}

// One bit for each of eight samples whose square reaches the threshold, NaNs included
// ("not less than" holds for them), in the order 0 1 4 5 2 3 6 7: the two compares'
// halves interleaved, so that one mask move takes them both; InOrder puts them back.
// The squares are taken again from the input, still in the first-level cache: the
// loop keeps none of them, as the 32-bit build's eight registers hold its sums and
// maxima.
template <typename Reader>
QUELMAR_AVX inline uint32_t Mixed(const typename Reader::Sample* in, __m256d threshold) noexcept {
  const Eight v = Reader::template Load<false, false>(in, nullptr, nullptr);
  const __m256 a = _mm256_castpd_ps(_mm256_cmp_pd(_mm256_mul_pd(v.a, v.a), threshold, _CMP_NLT_UQ));
  const __m256 b = _mm256_castpd_ps(_mm256_cmp_pd(_mm256_mul_pd(v.b, v.b), threshold, _CMP_NLT_UQ));
  return static_cast<uint32_t>(
      _mm256_movemask_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
}

// Each byte of Mixed's bits in sample order: bits 2 and 3 trade places with 4 and 5.
inline uint32_t InOrder(uint32_t x) noexcept {
  const uint32_t t = (x ^ (x >> 2)) & 0x0C0C0C0Cu;
  return x ^ t ^ (t << 2);
}

// The clip bits of count (a multiple of 8) samples into words of 32; returns them all
// ORed together.
template <typename Reader>
QUELMAR_AVX uint32_t Words(const typename Reader::Sample* in, int32_t count, __m256d threshold,
                           uint32_t* over) noexcept {
  // Doubles as they are, where the AVX2 kernel runs: it packs a word's compares at once.
  if (std::is_same<Reader, Float64In>::value && FusedBlock::kernel() == FusedBlock::Kernel::kAvx2) {
    return FusedBlockAvx2::Float64Words(reinterpret_cast<const double*>(in), count,
                                        _mm256_cvtsd_f64(threshold), over);
  }
  uint32_t any = 0;
  int32_t at = 0;
  for (; at + 32 <= count; at += 32) {
    const uint32_t word =
        InOrder(Mixed<Reader>(in + at, threshold) | Mixed<Reader>(in + at + 8, threshold) << 8 |
                Mixed<Reader>(in + at + 16, threshold) << 16 |
                Mixed<Reader>(in + at + 24, threshold) << 24);
    over[at / 32] = word;
    any |= word;
  }
  if (at < count) {
    uint32_t word = 0;
    for (int32_t i = 0; at + i < count; i += 8) word |= Mixed<Reader>(in + at + i, threshold) << i;
    word = InOrder(word);
    over[at / 32] = word;
    any |= word;
  }
  return any;
}

// Per sixteen samples: four loads, the stores, four multiplies, maxima and adds, and
// nothing else: the running largest and sum are all the loop keeps, in registers even
// in the 32-bit build. The clip bits follow in a second pass over the piece, still in
// the first-level cache, only when its largest square reaches the threshold: clean
// audio never pays for them.
template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX FusedBlockAvx::Piece Pass(const typename Reader::Sample* in,
                                      typename Reader::Sample* out, typename Reader::Sample* keep,
                                      int32_t count, double threshold, uint32_t* over) noexcept {
  __m256d high = _mm256_setzero_pd();
  __m256d sum = _mm256_setzero_pd();
  int32_t at = 0;
  for (; at + 16 <= count; at += 16) {
    SixteenAt<Reader, kCopy, kKeep>(in, out, keep, at, high, sum);
  }
  if (at < count)
    sum = _mm256_add_pd(sum, SquaresAt<Reader, kCopy, kKeep>(in, out, keep, at, high));
  const double largest = MaxOfLanes(high);
  // "Not less than": a NaN among the squares asks for the bits too.
  const uint32_t any =
      largest < threshold ? 0u : Words<Reader>(in, count, _mm256_set1_pd(threshold), over);
  return FusedBlockAvx::Piece{largest, SumOfLanes(sum), any};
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
