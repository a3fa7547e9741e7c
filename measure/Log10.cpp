#include "measure/Log10.h"

#include <emmintrin.h>

#include <cstdint>
#include <limits>

namespace quelmar {

namespace {

// log10(2) split so that e * kLog10Of2High is exact for every binary exponent e.
constexpr double kLog10Of2High = 0x1.34413p-2;
constexpr double kLog10Of2Low = 0x1.427de7fbcc47cp-24;
constexpr double kInverseLn10 = 0x1.bcb7b1526e50ep-2;

// x is reduced to 2^e * z with z in [kLow, 2 * kLow), a range of 128 slices of equal
// width in the bits of z, each within one binade.
constexpr uint64_t kLow = 0x3FE6A00000000000ull;  // 0.70703125
constexpr int kSliceBits = 45;

// kLow, the exponent and the slice's bits all lie in the high 32-bit word of a double,
// and kLow's low word is 0: the reduction is done on that word alone, so that the 32-bit
// build, where a 64-bit integer takes two registers, does it in one.
constexpr uint32_t kLowHigh = static_cast<uint32_t>(kLow >> 32);
constexpr int kSliceBitsHigh = kSliceBits - 32;
static_assert(static_cast<uint32_t>(kLow) == 0 && kSliceBitsHigh > 0);

// ln(c) in long double for c near 1, by the series 2 * atanh((c - 1) / (c + 1)): only
// used to fill the table while compiling.
constexpr long double LnNearOne(long double c) {
  const long double s = (c - 1) / (c + 1);
  const long double z = s * s;
  long double term = s;
  long double sum = 0;
  for (int k = 0; k < 30; ++k) {
    sum += term / (2 * k + 1);
    term *= z;
  }
  return 2 * sum;
}

constexpr long double kLn10 = LnNearOne(1.25L) + 3 * LnNearOne(2.0L);

// Per slice: a centre c with few bits, so that z - c is exact; its inverse; log10(c). The
// two slices on either side of 1 take c = 1 itself, so that log10 of numbers near 1 keeps
// its relative precision rather than being the difference of two table values.
struct Slice {
  double centre;
  double inverse;
  double log10Centre;
};
struct Slices {
  Slice of[128];
  constexpr Slices() : of{} {
    constexpr int kOne = static_cast<int>((0x3FF0000000000000ull - kLow) >> kSliceBits);
    for (int i = 0; i < 128; ++i) {
      double c = __builtin_bit_cast(
          double, kLow + (static_cast<uint64_t>(i) << kSliceBits) + (1ull << (kSliceBits - 1)));
      if (i == kOne - 1 || i == kOne) c = 1.0;
      of[i] = Slice{c, 1.0 / c, static_cast<double>(LnNearOne(c) / kLn10)};
    }
  }
};
constexpr Slices kSlices{};

// The two steps that touch a double's bits. The 32-bit build keeps them in SSE2
// registers: there a 64-bit integer is two registers, and a double made of two of them is
// stored in halves that the wider load after them must wait for, which took 27 ns a call.
#if defined(__i386__)
inline uint32_t HighWord(double x) noexcept {
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_srli_epi64(_mm_castpd_si128(_mm_set_sd(x)), 32)));
}
// x with its high word less take, its low word as it was.
inline double LessInHighWord(double x, uint32_t take) noexcept {
  const __m128i less = _mm_slli_epi64(_mm_cvtsi32_si128(static_cast<int>(take)), 32);
  return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_sub_epi64(_mm_castpd_si128(_mm_set_sd(x)), less)));
}
#else
inline uint32_t HighWord(double x) noexcept {
  return static_cast<uint32_t>(__builtin_bit_cast(uint64_t, x) >> 32);
}
inline double LessInHighWord(double x, uint32_t take) noexcept {
  return __builtin_bit_cast(double,
                            __builtin_bit_cast(uint64_t, x) - (static_cast<uint64_t>(take) << 32));
}
#endif

// ln(1 + r) - r for |r| <= 2^-7: -r^2/2 + r^3/3 - ... - r^8/8, the terms left out below
// 2^-59 of the result. Evaluated in pairs so that the multiplications run side by side.
// For a double or a pair of them (GCC's vector arithmetic), in the same order for both,
// so that OfTwo rounds as Of does.
template <typename T>
inline T Log1pTail(T r) noexcept {
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T p01 = -1.0 / 2 + r * (1.0 / 3);
  const T p23 = -1.0 / 4 + r * (1.0 / 5);
  const T p45 = -1.0 / 6 + r * (1.0 / 7);
  const double p6 = -1.0 / 8;
  return r2 * ((p01 + r2 * p23) + r4 * (p45 + r2 * p6));
}

// log10 of 2^e * z from e, the slice's centre, inverse and log10, and z. z - c is exact;
// r = (z - c) / c to within its last bit. The large parts exact or rounded once; the
// small ones added to them last.
template <typename T>
inline T Combine(T ex, T z, T centre, T inverse, T log10Centre) noexcept {
  const T r = (z - centre) * inverse;
  const T large = ex * kLog10Of2High + log10Centre;
  return large + (ex * kLog10Of2Low + (r + Log1pTail(r)) * kInverseLn10);
}

// The silence floor of every level, P + 1e-15 for P = 0: its logarithm is exactly -15,
// so that a silent window reads -150 dB to the last bit.
constexpr double kFloor = 1e-15;

// Of's body, inlined into OfPair too: a call returns its double on the x87 stack in the
// 32-bit build, and the audio path runs no x87 instruction.
[[gnu::always_inline]] inline double LogOf(double x) noexcept {
  if (!(x > 0.0) || x == std::numeric_limits<double>::infinity()) {
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    return x > 0.0 ? x : std::numeric_limits<double>::quiet_NaN();
  }
  if (x == kFloor) return -15.0;
  int32_t e = 0;
  if (x < std::numeric_limits<double>::min()) {
    x *= 0x1p54;  // subnormal: made normal first
    e = -54;
  }
  const uint32_t high = HighWord(x);
  const uint32_t shifted = high - kLowHigh;
  e += static_cast<int32_t>(shifted) >> 20;  // signed: below kLow, e is negative
  const Slice& slice = kSlices.of[(shifted >> kSliceBitsHigh) & 127];
  const double z = LessInHighWord(x, shifted & 0xFFF00000u);  // e taken out of x's exponent
  return Combine(static_cast<double>(e), z, slice.centre, slice.inverse, slice.log10Centre);
}

}  // namespace

double Log10::Of(double x) noexcept { return LogOf(x); }

__m128d Log10::OfPair(__m128d x) noexcept {
  // Both normal and finite (false for NaN): the common case, done side by side. The rest
  // is rare enough to take one at a time.
  const __m128d normal =
      _mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(std::numeric_limits<double>::min())),
                 _mm_cmple_pd(x, _mm_set1_pd(std::numeric_limits<double>::max())));
  if (_mm_movemask_pd(normal) != 3) {
    return _mm_set_pd(LogOf(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x))), LogOf(_mm_cvtsd_f64(x)));
  }
  const __m128i bits = _mm_castpd_si128(x);
  // Each high word less kLow's, in the low half of its 64-bit lane.
  const __m128i shifted = _mm_sub_epi32(_mm_srli_epi64(bits, 32), _mm_set1_epi32(kLowHigh));
  const uint32_t shiftedA = static_cast<uint32_t>(_mm_cvtsi128_si32(shifted));
  const uint32_t shiftedB =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(shifted, shifted)));
  const Slice& sa = kSlices.of[(shiftedA >> kSliceBitsHigh) & 127];
  const Slice& sb = kSlices.of[(shiftedB >> kSliceBitsHigh) & 127];
  // Signed: below kLow, e is negative. Lanes 0 and 2 hold the two exponents.
  const __m128i e = _mm_srai_epi32(shifted, 20);
  const __m128d ex = _mm_cvtepi32_pd(_mm_shuffle_epi32(e, _MM_SHUFFLE(3, 1, 2, 0)));
  // e taken out of each exponent: the high word less shifted's top twelve bits.
  const __m128i take = _mm_slli_epi64(_mm_and_si128(shifted, _mm_set1_epi64x(0xFFF00000)), 32);
  const __m128d z = _mm_castsi128_pd(_mm_sub_epi64(bits, take));
  const __m128d log =
      Combine(ex, z, _mm_set_pd(sb.centre, sa.centre), _mm_set_pd(sb.inverse, sa.inverse),
              _mm_set_pd(sb.log10Centre, sa.log10Centre));
  const __m128d floor = _mm_cmpeq_pd(x, _mm_set1_pd(kFloor));
  return _mm_or_pd(_mm_and_pd(floor, _mm_set1_pd(-15.0)), _mm_andnot_pd(floor, log));
}

}  // namespace quelmar
