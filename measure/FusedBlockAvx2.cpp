#include "measure/FusedBlockAvx2.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cfloat>
#include <cstring>

#include "measure/IntegerBlockAvx2.h"

// Every function below that touches a 256-bit register carries this, and only they do:
// an inline function of a header compiled for AVX2 here could be the one copy the linker
// keeps for the whole library.
#define QUELMAR_AVX2_FMA __attribute__((target("avx2,fma")))

namespace quelmar {

namespace {

using Piece = FusedBlockAvx::Piece;

// Each reader gives a sample's magnitude as an unsigned 32-bit integer in the order of
// the true magnitudes, four samples as doubles straight from memory, and the largest
// magnitude back as a double.
struct Float32In {
  using Sample = float;
  // The sign cleared: NaN and infinity lie above every finite float.
  QUELMAR_AVX2_FMA static __m256i Magnitude(__m256i raw) noexcept {
    return _mm256_and_si256(raw, _mm256_set1_epi32(0x7FFFFFFF));
  }
  // The loop's form of the magnitude, in the same order: the sign shifted out, which
  // needs no constant and so leaves the 32-bit build a register for the sums.
  QUELMAR_AVX2_FMA static __m256i Ordered(__m256i raw) noexcept {
    return _mm256_slli_epi32(raw, 1);
  }
  static uint32_t FromOrdered(uint32_t ordered) noexcept { return ordered >> 1; }
  QUELMAR_AVX2_FMA static __m256d Four(const Sample* in) noexcept {
    return _mm256_cvtps_pd(_mm_loadu_ps(in));
  }
  static double Largest(uint32_t magnitude) noexcept {
    float f = 0.0f;
    std::memcpy(&f, &magnitude, sizeof f);
    return static_cast<double>(f);
  }
};

struct Int32In {
  using Sample = int32_t;
  // -2^31 comes out as 0x80000000, which read unsigned is its magnitude.
  QUELMAR_AVX2_FMA static __m256i Magnitude(__m256i raw) noexcept { return _mm256_abs_epi32(raw); }
  QUELMAR_AVX2_FMA static __m256i Ordered(__m256i raw) noexcept { return Magnitude(raw); }
  static uint32_t FromOrdered(uint32_t ordered) noexcept { return ordered; }
  QUELMAR_AVX2_FMA static __m256d Four(const Sample* in) noexcept {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  }
  static double Largest(uint32_t magnitude) noexcept { return static_cast<double>(magnitude); }
};

// 32 bytes moved as integers: they go out exactly as they came, NaNs too.
template <bool kCopy, bool kKeep>
QUELMAR_AVX2_FMA inline __m256i Copy32(const void* in, void* out, void* keep) noexcept {
  const __m256i v = _mm256_loadu_si256(static_cast<const __m256i*>(in));
  if (kCopy) _mm256_storeu_si256(static_cast<__m256i*>(out), v);
  if (kKeep) _mm256_storeu_si256(static_cast<__m256i*>(keep), v);
  return v;
}

QUELMAR_AVX2_FMA inline uint32_t MaxOfLanes(__m256i v) noexcept {
  __m128i m = _mm_max_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}

QUELMAR_AVX2_FMA inline double SumOfLanes(__m256d v) noexcept {
  const __m128d pairs = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
}

// Two running sums, each taking one add per sixteen samples: four squares are summed
// among themselves first (a multiply and a fused add per pair), so that no chain of
// adds on a running sum holds the loop back, and the 32-bit build's eight registers
// hold both sums, the largest and the loop's values without spilling one.
struct Sums {
  __m256d a, b;
};

// Per sixteen samples: two loads and the stores of the raw bytes, two ordered magnitudes
// and two integer maxima on them, four conversions from memory (the bytes are in the
// first-level cache by now), two multiplies, two fused multiply-adds and two adds into
// the running sum p: nothing else, and no extract or constant.
template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX2_FMA inline void Sixteen(const typename Reader::Sample* in,
                                     typename Reader::Sample* out, typename Reader::Sample* keep,
                                     __m256i& high, __m256d& p) noexcept {
  const __m256i v = Copy32<kCopy, kKeep>(in, out, keep);
  const __m256i w =
      Copy32<kCopy, kKeep>(in + 8, kCopy ? out + 8 : nullptr, kKeep ? keep + 8 : nullptr);
  high = _mm256_max_epu32(high, _mm256_max_epu32(Reader::Ordered(v), Reader::Ordered(w)));
  const __m256d x0 = Reader::Four(in);
  const __m256d x1 = Reader::Four(in + 4);
  const __m256d x2 = Reader::Four(in + 8);
  const __m256d x3 = Reader::Four(in + 12);
  p = _mm256_add_pd(p, _mm256_add_pd(_mm256_fmadd_pd(x1, x1, _mm256_mul_pd(x0, x0)),
                                     _mm256_fmadd_pd(x3, x3, _mm256_mul_pd(x2, x2))));
}

template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX2_FMA inline void Eight(const typename Reader::Sample* in, typename Reader::Sample* out,
                                   typename Reader::Sample* keep, __m256i& high, Sums& s) noexcept {
  high = _mm256_max_epu32(high, Reader::Ordered(Copy32<kCopy, kKeep>(in, out, keep)));
  const __m256d x0 = Reader::Four(in);
  s.a = _mm256_fmadd_pd(x0, x0, s.a);
  const __m256d x1 = Reader::Four(in + 4);
  s.b = _mm256_fmadd_pd(x1, x1, s.b);
}

// The clip bits of eight samples, one way for each kind of level; each says of a sample
// what !(|x| < level) says of it as a double.

// A level that is a normal float, against floats: the magnitudes' bits at or above the
// level's. A subnormal sample, which the pass reads as 0, lies below it either way.
struct FloatBits {
  __m256i below;  // the level's bits minus one
  QUELMAR_AVX2_FMA uint32_t Of(const float* in) const noexcept {
    const __m256i m =
        Float32In::Magnitude(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
    return static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(m, below))));
  }
};

// Any other level, against floats: the comparison of doubles itself.
struct WideBits {
  __m256d level;
  QUELMAR_AVX2_FMA uint32_t Of(const float* in) const noexcept {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const int a = _mm256_movemask_pd(
        _mm256_cmp_pd(_mm256_andnot_pd(sign, Float32In::Four(in)), level, _CMP_NLT_UQ));
    const int b = _mm256_movemask_pd(
        _mm256_cmp_pd(_mm256_andnot_pd(sign, Float32In::Four(in + 4)), level, _CMP_NLT_UQ));
    return static_cast<uint32_t>(a | b << 4);
  }
};

// Integers against a level above 0: |x| >= level is x >= c or x <= -c for the integer
// c = ceil(level), 1 <= c <= 2^31, so that c - 1 and 1 - c fit 32 bits, -2^31 included.
struct IntBits {
  __m256i above;  // c - 1
  __m256i below;  // 1 - c
  QUELMAR_AVX2_FMA uint32_t Of(const int32_t* in) const noexcept {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i over =
        _mm256_or_si256(_mm256_cmpgt_epi32(v, above), _mm256_cmpgt_epi32(below, v));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over)));
  }
};

// A level of 0 or below (or NaN): every sample counts.
struct AllBits {
  template <typename Sample>
  uint32_t Of(const Sample*) const noexcept {
    return 0xFFu;
  }
};

// The clip bits of count samples into words of 32; returns them all ORed together.
template <typename Sample, typename Bits>
QUELMAR_AVX2_FMA uint32_t Words(const Sample* in, int32_t count, const Bits& bits,
                                uint32_t* over) noexcept {
  uint32_t any = 0;
  int32_t at = 0;
  for (; at + 32 <= count; at += 32) {
    const uint32_t word = bits.Of(in + at) | bits.Of(in + at + 8) << 8 |
                          bits.Of(in + at + 16) << 16 | bits.Of(in + at + 24) << 24;
    over[at / 32] = word;
    any |= word;
  }
  if (at < count) {
    uint32_t word = 0;
    for (int32_t i = 0; at + i < count; i += 8) word |= bits.Of(in + at + i) << i;
    over[at / 32] = word;
    any |= word;
  }
  return any;
}

// The clip bits of a piece whose largest magnitude is `largest` (as the reader gives
// it, and as a double), taken only when that reaches the level: clean audio never pays
// for them.
QUELMAR_AVX2_FMA uint32_t Clips(const float* in, int32_t count, uint32_t largest, double wide,
                                double level, uint32_t* over) noexcept {
  if (!(level > 0.0)) return Words(in, count, AllBits{}, over);
  if (level >= static_cast<double>(FLT_MIN) && level <= static_cast<double>(FLT_MAX) &&
      static_cast<double>(static_cast<float>(level)) == level) {
    const float f = static_cast<float>(level);
    uint32_t levelBits = 0;
    std::memcpy(&levelBits, &f, sizeof f);
    if (largest < levelBits) return 0;
    return Words(in, count, FloatBits{_mm256_set1_epi32(static_cast<int32_t>(levelBits - 1))},
                 over);
  }
  if (wide < level) return 0;
  return Words(in, count, WideBits{_mm256_set1_pd(level)}, over);
}

QUELMAR_AVX2_FMA uint32_t Clips(const int32_t* in, int32_t count, uint32_t, double wide,
                                double level, uint32_t* over) noexcept {
  if (!(level > 0.0)) return Words(in, count, AllBits{}, over);
  // From here level <= wide <= 2^31, and so is c.
  if (wide < level) return 0;
  // Rounded up in the register rather than by the C library's ceil: no call on the
  // audio path. c - 1 and 1 - c are whole and within 32 bits, so they convert exactly.
  const double c = _mm_cvtsd_f64(
      _mm_round_sd(_mm_setzero_pd(), _mm_set_sd(level), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
  return Words(in, count,
               IntBits{_mm256_set1_epi32(_mm_cvttsd_si32(_mm_set_sd(c - 1.0))),
                       _mm256_set1_epi32(_mm_cvttsd_si32(_mm_set_sd(1.0 - c)))},
               over);
}

// Four doubles' compares as the low halves of their 64-bit masks, two groups to a
// register: samples 0 1 4 5 | 2 3 6 7 of the eight.
QUELMAR_AVX2_FMA inline __m256i EightOver(const double* in, __m256d threshold) noexcept {
  const __m256d a = _mm256_loadu_pd(in);
  const __m256d b = _mm256_loadu_pd(in + 4);
  return _mm256_castps_si256(_mm256_shuffle_ps(
      _mm256_castpd_ps(_mm256_cmp_pd(_mm256_mul_pd(a, a), threshold, _CMP_NLT_UQ)),
      _mm256_castpd_ps(_mm256_cmp_pd(_mm256_mul_pd(b, b), threshold, _CMP_NLT_UQ)),
      _MM_SHUFFLE(2, 0, 2, 0)));
}

// 32 doubles' clip bits in sample order. The packs work within each 128-bit half, so the
// pairs of samples they leave are put back in order: the dwords (two samples each) of
// each sixteen, then the quarters of the bytes.
QUELMAR_AVX2_FMA inline uint32_t ThirtyTwoOver(const double* in, __m256d threshold) noexcept {
  const __m256i pairs = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i low = _mm256_permutevar8x32_epi32(
      _mm256_packs_epi32(EightOver(in, threshold), EightOver(in + 8, threshold)), pairs);
  const __m256i high = _mm256_permutevar8x32_epi32(
      _mm256_packs_epi32(EightOver(in + 16, threshold), EightOver(in + 24, threshold)), pairs);
  return static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0))));
}

template <typename Reader, bool kCopy, bool kKeep>
QUELMAR_AVX2_FMA Piece Pass(const typename Reader::Sample* in, typename Reader::Sample* out,
                            typename Reader::Sample* keep, int32_t count, double level,
                            uint32_t* over) noexcept {
  __m256i high = _mm256_setzero_si256();
  Sums s{_mm256_setzero_pd(), _mm256_setzero_pd()};
  int32_t at = 0;
  for (; at + 32 <= count; at += 32) {
    Sixteen<Reader, kCopy, kKeep>(in + at, kCopy ? out + at : nullptr, kKeep ? keep + at : nullptr,
                                  high, s.a);
    Sixteen<Reader, kCopy, kKeep>(in + at + 16, kCopy ? out + at + 16 : nullptr,
                                  kKeep ? keep + at + 16 : nullptr, high, s.b);
  }
  if (at + 16 <= count) {
    Sixteen<Reader, kCopy, kKeep>(in + at, kCopy ? out + at : nullptr, kKeep ? keep + at : nullptr,
                                  high, s.a);
    at += 16;
  }
  if (at < count) {
    Eight<Reader, kCopy, kKeep>(in + at, kCopy ? out + at : nullptr, kKeep ? keep + at : nullptr,
                                high, s);
  }
  const uint32_t largest = Reader::FromOrdered(MaxOfLanes(high));
  const double wide = Reader::Largest(largest);
  const double sum = SumOfLanes(_mm256_add_pd(s.a, s.b));
  return Piece{wide * wide, sum, Clips(in, count, largest, wide, level, over)};
}

template <typename Reader>
QUELMAR_AVX2_FMA Piece PassAs(const void* in, void* out, void* keep, int32_t count, double level,
                              uint32_t* over) noexcept {
  using Sample = typename Reader::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  Sample* kept = static_cast<Sample*>(keep);
  if (to == nullptr) {
    if (kept == nullptr)
      return Pass<Reader, false, false>(from, nullptr, nullptr, count, level, over);
    return Pass<Reader, false, true>(from, nullptr, kept, count, level, over);
  }
  if (kept == nullptr) return Pass<Reader, true, false>(from, to, nullptr, count, level, over);
  return Pass<Reader, true, true>(from, to, kept, count, level, over);
}

bool Detect() noexcept {
  // AVX2 on registers the system saves, which IntegerBlockAvx2 checks; FMA besides.
  if (!IntegerBlockAvx2::Available()) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned int kFma = 1u << 12;
  return (ecx & kFma) != 0;
}

}  // namespace

bool FusedBlockAvx2::Available() noexcept { return Detect(); }

QUELMAR_AVX2_FMA uint32_t FusedBlockAvx2::Float64Words(const double* in, int32_t count,
                                                       double threshold, uint32_t* over) noexcept {
  const __m256d t = _mm256_set1_pd(threshold);
  uint32_t any = 0;
  int32_t at = 0;
  for (; at + 32 <= count; at += 32) {
    const uint32_t word = ThirtyTwoOver(in + at, t);
    over[at / 32] = word;
    any |= word;
  }
  if (at < count) {
    // The last eight to 24 samples: their bits in the order EightOver leaves them,
    // then the two middle pairs of each byte trade places.
    uint32_t word = 0;
    for (int32_t i = 0; at + i < count; i += 8) {
      word |=
          static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(EightOver(in + at + i, t))))
          << i;
    }
    const uint32_t swap = (word ^ (word >> 2)) & 0x0C0C0C0Cu;
    word ^= swap ^ (swap << 2);
    over[at / 32] = word;
    any |= word;
  }
  return any;
}

QUELMAR_AVX2_FMA Piece FusedBlockAvx2::Measure(SampleKind kind, const void* in, void* out,
                                               void* keep, int32_t count, double level,
                                               uint32_t* over) noexcept {
  switch (kind) {
    case SampleKind::kFloat32:
      return PassAs<Float32In>(in, out, keep, count, level, over);
    case SampleKind::kInt32:
      return PassAs<Int32In>(in, out, keep, count, level, over);
    case SampleKind::kFloat64:
    case SampleKind::kInt16:
    case SampleKind::kUInt8:
    case SampleKind::kNone:
      break;
  }
  return Piece{0.0, 0.0, 0};
}

}  // namespace quelmar
