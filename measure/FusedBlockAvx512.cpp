#include "measure/FusedBlockAvx512.h"

#include <cpuid.h>

// GCC 12's 512-bit intrinsics start from an "undefined" register that is initialised
// with itself, which its flow analysis reports as used uninitialised once they are
// inlined; the warning is taken where the header says it, so it is turned off before.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cfloat>
#include <cstring>

#include "measure/FusedBlockAvx2.h"

// Every function below that touches a 512-bit register carries this, and only they do:
// an inline function of a header compiled for AVX-512 here could be the one copy the
// linker keeps for the whole library.
#define QUELMAR_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace quelmar {

namespace {

using Piece = FusedBlockAvx::Piece;

// Lanes where a step of n samples (1 to 16 for 32-bit samples, 1 to 8 for doubles) reads
// and writes; the others are neither read nor written, so a step never touches memory
// beyond its samples.
inline __mmask16 Lanes16(int32_t n) noexcept { return static_cast<__mmask16>((1u << n) - 1u); }
inline __mmask8 Lanes8(int32_t n) noexcept { return static_cast<__mmask8>((1u << n) - 1u); }

// Doubles: the running largest and sum of squares, as FusedBlockAvx takes them, eight
// samples to a register. A masked step's other lanes load as 0 and square to 0.
struct Float64Loop {
  using Sample = double;
  __m512d high, sum0, sum1;

  // Sixteen samples, all there.
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Sixteen(const Sample* in, Sample* out, Sample* keep, __m512d& sum) noexcept {
    const __m512d a = _mm512_loadu_pd(in);
    const __m512d b = _mm512_loadu_pd(in + 8);
    if (kCopy) {
      _mm512_storeu_pd(out, a);
      _mm512_storeu_pd(out + 8, b);
    }
    if (kKeep) {
      _mm512_storeu_pd(keep, a);
      _mm512_storeu_pd(keep + 8, b);
    }
    const __m512d qa = _mm512_mul_pd(a, a);
    const __m512d qb = _mm512_mul_pd(b, b);
    high = _mm512_max_pd(high, _mm512_max_pd(qa, qb));
    sum = _mm512_add_pd(sum, _mm512_add_pd(qa, qb));
  }

  // Thirty-two samples: one add on each running sum, so that neither chain of adds
  // holds the loop back.
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Step(const Sample* in, Sample* out, Sample* keep) noexcept {
    Sixteen<kCopy, kKeep>(in, out, keep, sum0);
    Sixteen<kCopy, kKeep>(in + 16, kCopy ? out + 16 : nullptr, kKeep ? keep + 16 : nullptr, sum1);
  }
  static constexpr int32_t kStep = 32;

  // The first n < 8 samples only.
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Part(const Sample* in, Sample* out, Sample* keep, int32_t n) noexcept {
    const __mmask8 lanes = Lanes8(n);
    const __m512d a = _mm512_maskz_loadu_pd(lanes, in);
    if (kCopy) _mm512_mask_storeu_pd(out, lanes, a);
    if (kKeep) _mm512_mask_storeu_pd(keep, lanes, a);
    const __m512d qa = _mm512_mul_pd(a, a);
    high = _mm512_max_pd(high, qa);
    sum0 = _mm512_add_pd(sum0, qa);
  }
  static constexpr int32_t kPart = 8;
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Whole(const Sample* in, Sample* out, Sample* keep) noexcept {
    Part<kCopy, kKeep>(in, out, keep, kPart);
  }

  // Bit i set where the square of sample i of eight reaches the threshold, NaN included
  // ("not less than" holds for it), as FusedBlockAvx finds them.
  QUELMAR_AVX512 static uint32_t Bits(const Sample* in, __m512d limit) noexcept {
    const __m512d x = _mm512_loadu_pd(in);
    return _mm512_cmp_pd_mask(_mm512_mul_pd(x, x), limit, _CMP_NLT_UQ);
  }
};

// 32-bit floats and integers: the largest magnitude in integers and the sum of squares
// in doubles, as FusedBlockAvx2 takes them. Ordered gives a magnitude whose unsigned
// order is that of the samples' magnitudes; Wide, eight samples as doubles.
struct Float32Kind {
  using Sample = float;
  // The sign shifted out: NaN and infinity lie above every finite float.
  QUELMAR_AVX512 static __m512i Ordered(__m512i raw) noexcept { return _mm512_slli_epi32(raw, 1); }
  static double Largest(uint32_t ordered) noexcept {
    const uint32_t bits = ordered >> 1;
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
  }
  QUELMAR_AVX512 static __m512d Wide(__m256i raw) noexcept {
    return _mm512_cvtps_pd(_mm256_castsi256_ps(raw));
  }
};

struct Int32Kind {
  using Sample = int32_t;
  // -2^31 comes out as 0x80000000, which read unsigned is its magnitude.
  QUELMAR_AVX512 static __m512i Ordered(__m512i raw) noexcept { return _mm512_abs_epi32(raw); }
  static double Largest(uint32_t ordered) noexcept { return static_cast<double>(ordered); }
  QUELMAR_AVX512 static __m512d Wide(__m256i raw) noexcept { return _mm512_cvtepi32_pd(raw); }
};

template <typename Kind>
struct Wide32Loop {
  using Sample = typename Kind::Sample;
  __m512i high;
  __m512d sum0, sum1;

  // Eight samples as doubles, converted straight from memory: the bytes are in the
  // first-level cache by now.
  QUELMAR_AVX512 static __m512d Eight(const Sample* in) noexcept {
    return Kind::Wide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
  }

  // Sixteen samples: one load and the stores of the raw bytes, an ordered magnitude and
  // an integer maximum, two conversions, a multiply and a fused add; their sum of squares
  // goes into sum.
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Sixteen(const Sample* in, Sample* out, Sample* keep, __m512d& sum) noexcept {
    const __m512i v = _mm512_loadu_si512(in);
    if (kCopy) _mm512_storeu_si512(out, v);
    if (kKeep) _mm512_storeu_si512(keep, v);
    high = _mm512_max_epu32(high, Kind::Ordered(v));
    const __m512d x0 = Eight(in);
    const __m512d x1 = Eight(in + 8);
    sum = _mm512_add_pd(sum, _mm512_fmadd_pd(x1, x1, _mm512_mul_pd(x0, x0)));
  }

  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Step(const Sample* in, Sample* out, Sample* keep) noexcept {
    Sixteen<kCopy, kKeep>(in, out, keep, sum0);
    Sixteen<kCopy, kKeep>(in + 16, kCopy ? out + 16 : nullptr, kKeep ? keep + 16 : nullptr, sum1);
  }
  static constexpr int32_t kStep = 32;

  // The first n < 16 samples only: the other lanes load as 0, which is no magnitude and
  // squares to 0.
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Part(const Sample* in, Sample* out, Sample* keep, int32_t n) noexcept {
    const __mmask16 lanes = Lanes16(n);
    const __m512i v = _mm512_maskz_loadu_epi32(lanes, in);
    if (kCopy) _mm512_mask_storeu_epi32(out, lanes, v);
    if (kKeep) _mm512_mask_storeu_epi32(keep, lanes, v);
    high = _mm512_max_epu32(high, Kind::Ordered(v));
    const __m512d x0 = Kind::Wide(_mm512_castsi512_si256(v));
    const __m512d x1 = Kind::Wide(_mm512_extracti64x4_epi64(v, 1));
    sum0 = _mm512_add_pd(sum0, _mm512_fmadd_pd(x1, x1, _mm512_mul_pd(x0, x0)));
  }
  static constexpr int32_t kPart = 16;
  template <bool kCopy, bool kKeep>
  QUELMAR_AVX512 void Whole(const Sample* in, Sample* out, Sample* keep) noexcept {
    Sixteen<kCopy, kKeep>(in, out, keep, sum0);
  }
};

// The clip bits of count doubles (a multiple of 8) into words of 32; returns them all
// ORed together.
QUELMAR_AVX512 uint32_t SquareWords(const double* in, int32_t count, double limit,
                                    uint32_t* over) noexcept {
  const __m512d limits = _mm512_set1_pd(limit);
  uint32_t any = 0;
  for (int32_t at = 0; at < count; at += 32) {
    const int32_t n = count - at < 32 ? count - at : 32;
    uint32_t word = 0;
    for (int32_t i = 0; i < n; i += 8) word |= Float64Loop::Bits(in + at + i, limits) << i;
    over[at / 32] = word;
    any |= word;
  }
  return any;
}

// The clip bits of sixteen 32-bit samples, one way for each kind of level, as
// FusedBlockAvx2 takes them; each says of a sample what !(|x| < level) says of it as a
// double, NaN included. Lanes outside `lanes` are neither read nor set.

// A level that is a normal float, against floats: the magnitudes' bits above the
// level's minus one. A subnormal sample, which the pass reads as 0, lies below it
// either way.
struct FloatTest {
  __m512i below;  // the level's bits minus one
  QUELMAR_AVX512 uint32_t Of(const float* in, __mmask16 lanes) const noexcept {
    const __m512i m =
        _mm512_and_si512(_mm512_maskz_loadu_epi32(lanes, in), _mm512_set1_epi32(0x7FFFFFFF));
    return _mm512_mask_cmpgt_epu32_mask(lanes, m, below);
  }
};

// Any other level, against floats: the comparison of doubles itself.
struct WideTest {
  __m512d level;
  QUELMAR_AVX512 uint32_t Of(const float* in, __mmask16 lanes) const noexcept {
    const __m512i v = _mm512_maskz_loadu_epi32(lanes, in);
    const uint32_t a = _mm512_cmp_pd_mask(
        _mm512_abs_pd(Float32Kind::Wide(_mm512_castsi512_si256(v))), level, _CMP_NLT_UQ);
    const uint32_t b = _mm512_cmp_pd_mask(
        _mm512_abs_pd(Float32Kind::Wide(_mm512_extracti64x4_epi64(v, 1))), level, _CMP_NLT_UQ);
    return (a | b << 8) & lanes;
  }
};

// Integers against a level above 0: |x| >= level is x >= c or x <= -c for the integer
// c = ceil(level), 1 <= c <= 2^31, so that c - 1 and 1 - c fit 32 bits.
struct IntTest {
  __m512i above;  // c - 1
  __m512i below;  // 1 - c
  QUELMAR_AVX512 uint32_t Of(const int32_t* in, __mmask16 lanes) const noexcept {
    const __m512i v = _mm512_maskz_loadu_epi32(lanes, in);
    return _mm512_mask_cmpgt_epi32_mask(lanes, v, above) |
           _mm512_mask_cmpgt_epi32_mask(lanes, below, v);
  }
};

// A level of 0 or below (or NaN): every sample counts.
struct AllTest {
  template <typename Sample>
  uint32_t Of(const Sample*, __mmask16 lanes) const noexcept {
    return lanes;
  }
};

// The clip bits of count 32-bit samples into words of 32, sixteen at a time; returns
// them all ORed together.
template <typename Sample, typename Test>
QUELMAR_AVX512 uint32_t Words(const Sample* in, int32_t count, const Test& test,
                              uint32_t* over) noexcept {
  uint32_t any = 0;
  for (int32_t at = 0; at < count; at += 32) {
    const int32_t n = count - at;
    const uint32_t low = test.Of(in + at, Lanes16(n < 16 ? n : 16));
    const uint32_t high = n > 16 ? test.Of(in + at + 16, Lanes16(n < 32 ? n - 16 : 16)) : 0u;
    const uint32_t word = low | high << 16;
    over[at / 32] = word;
    any |= word;
  }
  return any;
}

// The clip bits of a piece whose largest magnitude, as a double, reaches the level.
QUELMAR_AVX512 uint32_t Clips(const float* in, int32_t count, double level,
                              uint32_t* over) noexcept {
  if (!(level > 0.0)) return Words(in, count, AllTest{}, over);
  if (level >= static_cast<double>(FLT_MIN) && level <= static_cast<double>(FLT_MAX) &&
      static_cast<double>(static_cast<float>(level)) == level) {
    const float f = static_cast<float>(level);
    uint32_t levelBits = 0;
    std::memcpy(&levelBits, &f, sizeof f);
    return Words(in, count, FloatTest{_mm512_set1_epi32(static_cast<int32_t>(levelBits - 1))},
                 over);
  }
  return Words(in, count, WideTest{_mm512_set1_pd(level)}, over);
}

QUELMAR_AVX512 uint32_t Clips(const int32_t* in, int32_t count, double level,
                              uint32_t* over) noexcept {
  if (!(level > 0.0)) return Words(in, count, AllTest{}, over);
  // The largest magnitude, at most 2^31, reaches the level: so does c. Rounded up in
  // the register rather than by the C library's ceil: no call on the audio path.
  const double c = _mm_cvtsd_f64(
      _mm_round_sd(_mm_setzero_pd(), _mm_set_sd(level), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
  return Words(in, count,
               IntTest{_mm512_set1_epi32(_mm_cvttsd_si32(_mm_set_sd(c - 1.0))),
                       _mm512_set1_epi32(_mm_cvttsd_si32(_mm_set_sd(1.0 - c)))},
               over);
}

// Samples to take before the stream that stores (or, storing nothing, the input) lies
// on a 64-byte boundary: a 64-byte store across two cache lines costs two. All of them
// when the pointer cannot be aligned by whole samples.
template <typename Sample>
int32_t Head(const void* stream, int32_t count) noexcept {
  const uintptr_t bytes = (64 - (reinterpret_cast<uintptr_t>(stream) & 63)) & 63;
  if (bytes % sizeof(Sample) != 0) return 0;
  const int32_t head = static_cast<int32_t>(bytes / sizeof(Sample));
  return head < count ? head : count;
}

// The loop over a piece: a masked part up to the boundary, whole steps, whole parts,
// and a masked part for the rest.
template <typename Loop, bool kCopy, bool kKeep>
QUELMAR_AVX512 void Run(Loop& loop, const typename Loop::Sample* in, typename Loop::Sample* out,
                        typename Loop::Sample* keep, int32_t count) noexcept {
  const void* stream = kCopy   ? static_cast<const void*>(out)
                       : kKeep ? static_cast<const void*>(keep)
                               : static_cast<const void*>(in);
  int32_t at = Head<typename Loop::Sample>(stream, count);
  if (at > 0) loop.template Part<kCopy, kKeep>(in, out, keep, at);
  for (; at + Loop::kStep <= count; at += Loop::kStep) {
    loop.template Step<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                     kKeep ? keep + at : nullptr);
  }
  for (; at + Loop::kPart <= count; at += Loop::kPart) {
    loop.template Whole<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                      kKeep ? keep + at : nullptr);
  }
  if (at < count) {
    loop.template Part<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                     kKeep ? keep + at : nullptr, count - at);
  }
}

template <bool kCopy, bool kKeep>
QUELMAR_AVX512 Piece Pass64(const double* in, double* out, double* keep, int32_t count,
                            double threshold, uint32_t* over) noexcept {
  Float64Loop loop{_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd()};
  Run<Float64Loop, kCopy, kKeep>(loop, in, out, keep, count);
  const double largest = _mm512_reduce_max_pd(loop.high);
  const double sum = _mm512_reduce_add_pd(_mm512_add_pd(loop.sum0, loop.sum1));
  // "Not less than": a NaN among the squares asks for the bits too.
  const uint32_t any = largest < threshold ? 0u : SquareWords(in, count, threshold, over);
  return Piece{largest, sum, any};
}

template <typename Kind, bool kCopy, bool kKeep>
QUELMAR_AVX512 Piece Pass32(const typename Kind::Sample* in, typename Kind::Sample* out,
                            typename Kind::Sample* keep, int32_t count, double level,
                            uint32_t* over) noexcept {
  using Loop = Wide32Loop<Kind>;
  Loop loop{_mm512_setzero_si512(), _mm512_setzero_pd(), _mm512_setzero_pd()};
  Run<Loop, kCopy, kKeep>(loop, in, out, keep, count);
  const double wide = Kind::Largest(_mm512_reduce_max_epu32(loop.high));
  const double sum = _mm512_reduce_add_pd(_mm512_add_pd(loop.sum0, loop.sum1));
  // The words only when the largest magnitude reaches the level (NaN does), as
  // FusedBlockAvx2 writes them.
  const uint32_t any = wide < level ? 0u : Clips(in, count, level, over);
  return Piece{wide * wide, sum, any};
}

QUELMAR_AVX512 Piece PassAs64(const void* in, void* out, void* keep, int32_t count,
                              double threshold, uint32_t* over) noexcept {
  const auto* from = static_cast<const double*>(in);
  auto* to = static_cast<double*>(out);
  auto* kept = static_cast<double*>(keep);
  if (to == nullptr) {
    if (kept == nullptr)
      return Pass64<false, false>(from, nullptr, nullptr, count, threshold, over);
    return Pass64<false, true>(from, nullptr, kept, count, threshold, over);
  }
  if (kept == nullptr) return Pass64<true, false>(from, to, nullptr, count, threshold, over);
  return Pass64<true, true>(from, to, kept, count, threshold, over);
}

template <typename Kind>
QUELMAR_AVX512 Piece PassAs32(const void* in, void* out, void* keep, int32_t count, double level,
                              uint32_t* over) noexcept {
  using Sample = typename Kind::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  Sample* kept = static_cast<Sample*>(keep);
  if (to == nullptr) {
    if (kept == nullptr)
      return Pass32<Kind, false, false>(from, nullptr, nullptr, count, level, over);
    return Pass32<Kind, false, true>(from, nullptr, kept, count, level, over);
  }
  if (kept == nullptr) return Pass32<Kind, true, false>(from, to, nullptr, count, level, over);
  return Pass32<Kind, true, true>(from, to, kept, count, level, over);
}

bool Detect() noexcept {
  // AVX2 and FMA on registers the system saves, which FusedBlockAvx2 checks.
  if (!FusedBlockAvx2::Available()) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned int kAvx512F = 1u << 16;
  if ((ebx & kAvx512F) == 0) return false;
  // The system must save the mask registers and both upper parts of the 512-bit ones
  // (XCR0 bits 5, 6 and 7) beside the 128- and 256-bit state (bits 1 and 2).
  unsigned int low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0xE6u) == 0xE6u;
}

}  // namespace

bool FusedBlockAvx512::Available() noexcept { return Detect(); }

QUELMAR_AVX512 Piece FusedBlockAvx512::Measure(SampleKind kind, const void* in, void* out,
                                               void* keep, int32_t count, double threshold,
                                               double level, uint32_t* over) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      return PassAs64(in, out, keep, count, threshold, over);
    case SampleKind::kFloat32:
      return PassAs32<Float32Kind>(in, out, keep, count, level, over);
    case SampleKind::kInt32:
      return PassAs32<Int32Kind>(in, out, keep, count, level, over);
    case SampleKind::kInt16:
    case SampleKind::kUInt8:
    case SampleKind::kNone:
      break;
  }
  return Piece{0.0, 0.0, 0};
}

}  // namespace quelmar
