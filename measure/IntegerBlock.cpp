#include "measure/IntegerBlock.h"

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

#include "measure/IntegerBlockAvx2.h"

namespace quelmar {

namespace {

using Limits = IntegerBlock::Limits;
using Measured = IntegerBlock::Measured;

constexpr int32_t kChunk = FusedBlock::kRunBits;

// The 8-bit pass adds at most 2 * 2 * 128^2 = 2^16 to a 32-bit lane per sixteen samples.
static_assert((int64_t{IntegerBlock::kPiece} / 16) << 16 < (int64_t{1} << 32),
              "the 8-bit sums of a piece fit their 32-bit lanes");

// Each format's own scale: values from smallest to largest, measured as value * unit.
struct Int16Format {
  using Sample = int16_t;
  static constexpr int32_t kUnit = 1;
  static constexpr int32_t kSmallest = -32768;
  static constexpr int32_t kLargest = 32767;
  static int32_t Value(Sample s) noexcept { return s; }
};

struct UInt8Format {
  using Sample = uint8_t;
  static constexpr int32_t kUnit = 256;
  static constexpr int32_t kSmallest = -128;
  static constexpr int32_t kLargest = 127;
  static int32_t Value(Sample s) noexcept { return static_cast<int32_t>(s) - 128; }
};

// The clip level on the format's own scale. A value reaches a level above 0 when its
// magnitude times the unit does, that is from the level's quotient by the unit rounded
// up, and at least 1; a level of 0 or below, or NaN, is reached by every sample, as
// "not less than" says. Always inlined: returned from a call, the three fields went
// through the stack as two 4-byte stores read back by one 8-byte load, which the
// processor cannot forward, and each stretch waited for it.
template <typename Format>
__attribute__((always_inline)) inline Limits LimitsFor(double level) noexcept {
  if (!(level > 0.0)) return Limits{-1, 1, 0};
  const double steps = level * (1.0 / Format::kUnit);  // exact: the unit is a power of two
  // Beyond the largest magnitude nothing reaches it; this also keeps the conversion
  // below from overflowing.
  if (steps > -Format::kSmallest) {
    return Limits{Format::kLargest, Format::kSmallest, 1 - Format::kSmallest};
  }
  int32_t magnitude = static_cast<int32_t>(steps);
  if (magnitude < steps) ++magnitude;
  magnitude = std::max(magnitude, 1);
  return Limits{std::min(magnitude - 1, Format::kLargest),
                std::max(1 - magnitude, Format::kSmallest), magnitude};
}

// The sum of two 64-bit lanes, as a double, exactly when it is below 2^52: added up as
// integers, and the total put under the exponent of 2^52, which is then taken away again.
inline double SumOfLanes64(__m128i v) noexcept {
  const __m128i total = _mm_add_epi64(v, _mm_unpackhi_epi64(v, v));
  const __m128d magic = _mm_set1_pd(0x1p52);
  return _mm_cvtsd_f64(
      _mm_sub_sd(_mm_castsi128_pd(_mm_or_si128(total, _mm_castpd_si128(magic))), magic));
}

// The sum of squares of 16-bit lanes. pmaddwd adds two squares into a 32-bit lane, at
// most 2^31 (two times -32768), which is right read unsigned; two such lanes added could
// wrap. So the even and the odd lanes are added as 64-bit ones, into one accumulator:
// the 32-bit build has eight vector registers only, and the loop needs all the others.
struct SquareSum {
  __m128i all = _mm_setzero_si128();
  void Add(__m128i a) noexcept {
    const __m128i pa = _mm_madd_epi16(a, a);
    all = _mm_add_epi64(
        all, _mm_add_epi64(_mm_and_si128(pa, _mm_set_epi32(0, -1, 0, -1)), _mm_srli_epi64(pa, 32)));
  }
  double Total() const noexcept { return SumOfLanes64(all); }
};

// Whether any of the 16-bit lanes of high is above `above` or of low below `below`.
inline bool Reach16(__m128i high, __m128i low, const Limits& limits) noexcept {
  const __m128i over =
      _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(static_cast<int16_t>(limits.above))),
                   _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(limits.below)), low));
  return _mm_movemask_epi8(over) != 0;
}

// The largest magnitude of the lanes of high and low: their extremes folded in halves.
inline int32_t Magnitude16(__m128i high, __m128i low) noexcept {
  high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
  low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
  high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
  low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
  high = _mm_max_epi16(high, _mm_srli_epi32(high, 16));
  low = _mm_min_epi16(low, _mm_srli_epi32(low, 16));
  return std::max<int32_t>(static_cast<int16_t>(_mm_cvtsi128_si32(high)),
                           -static_cast<int16_t>(_mm_cvtsi128_si32(low)));
}

// The clips of samples [start, stop) of a piece whose extremes reached the limits.
template <typename Sample>
void CountPiece(const Sample* in, int32_t start, int32_t stop, const Limits& limits,
                FusedBlock::Clips& clips) noexcept {
  for (int32_t at = start; at < stop; at += kChunk) {
    const int32_t n = std::min(kChunk, stop - at);
    if constexpr (std::is_same_v<Sample, int16_t>) {
      FusedBlock::CountRuns(clips, IntegerBlock::Int16Bits(in + at, n, limits), n);
    } else {
      FusedBlock::CountRuns(clips, IntegerBlock::UInt8Bits(in + at, n, limits), n);
    }
  }
}

template <bool kCopy, bool kKeep>
Measured Int16Pass(const int16_t* in, int16_t* out, int16_t* keep, int32_t count,
                   const Limits& limits, FusedBlock::Clips& clips) noexcept {
  __m128i high = _mm_setzero_si128();
  __m128i low = _mm_setzero_si128();
  SquareSum squares;
  for (int32_t start = 0; start < count; start += IntegerBlock::kPiece) {
    const int32_t stop = std::min(count, start + IntegerBlock::kPiece);
    // The piece's own extremes, taken with 0 (which reaches the limits only when every
    // sample does).
    __m128i pieceHigh = _mm_setzero_si128();
    __m128i pieceLow = _mm_setzero_si128();
    // Eight samples a step: sixteen would need more than the 32-bit build's eight
    // vector registers, and an accumulator would go to the stack.
    for (int32_t at = start; at < stop; at += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), a);
      if (kKeep) _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + at), a);
      pieceHigh = _mm_max_epi16(pieceHigh, a);
      pieceLow = _mm_min_epi16(pieceLow, a);
      squares.Add(a);
    }
    if (Reach16(pieceHigh, pieceLow, limits)) {
      CountPiece(in, start, stop, limits, clips);
    } else {
      clips.run = 0;
    }
    high = _mm_max_epi16(high, pieceHigh);
    low = _mm_min_epi16(low, pieceLow);
  }
  return Measured{squares.Total(), Magnitude16(high, low)};
}

// Eight 8-bit samples, centred (x ^ 0x80 is x - 128 as a signed byte), as 16-bit lanes
// of x - 128: into the high byte of each lane and shifted down with its sign.
inline __m128i CentredLow(__m128i centred) noexcept {
  return _mm_srai_epi16(_mm_unpacklo_epi8(centred, centred), 8);
}
inline __m128i CentredHigh(__m128i centred) noexcept {
  return _mm_srai_epi16(_mm_unpackhi_epi8(centred, centred), 8);
}

template <bool kCopy, bool kKeep>
Measured UInt8Pass(const uint8_t* in, uint8_t* out, uint8_t* keep, int32_t count,
                   const Limits& limits, FusedBlock::Clips& clips) noexcept {
  const __m128i middle = _mm_set1_epi8(-128);
  const __m128i zero = _mm_setzero_si128();
  // The extremes are kept of the centred samples, as signed bytes, and taken with 0.
  __m128i high = zero;
  __m128i low = zero;
  __m128i total = zero;  // 64-bit lanes
  for (int32_t start = 0; start < count; start += IntegerBlock::kPiece) {
    const int32_t stop = std::min(count, start + IntegerBlock::kPiece);
    // Unsigned, as they come: 128 measures 0.
    __m128i pieceHigh = middle;
    __m128i pieceLow = middle;
    // Two squares of at most 128^2 to a lane per madd: 32-bit lanes hold a piece's.
    __m128i sum = zero;
    int32_t at = start;
    for (; at + 16 <= stop; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
      if (kKeep) _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + at), v);
      pieceHigh = _mm_max_epu8(pieceHigh, v);
      pieceLow = _mm_min_epu8(pieceLow, v);
      const __m128i centred = _mm_xor_si128(v, middle);
      const __m128i lo = CentredLow(centred);
      const __m128i hi = CentredHigh(centred);
      sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    if (at < stop) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
      if (kCopy) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), v);
      if (kKeep) _mm_storel_epi64(reinterpret_cast<__m128i*>(keep + at), v);
      // The eight samples in both halves, so that the extremes take nothing else.
      const __m128i twice = _mm_unpacklo_epi64(v, v);
      pieceHigh = _mm_max_epu8(pieceHigh, twice);
      pieceLow = _mm_min_epu8(pieceLow, twice);
      const __m128i centred = _mm_xor_si128(v, middle);
      const __m128i lo = CentredLow(centred);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(lo, lo));
    }
    total = _mm_add_epi64(
        total, _mm_add_epi64(_mm_unpacklo_epi32(sum, zero), _mm_unpackhi_epi32(sum, zero)));
    // As signed bytes, centred, the extremes compare with the limits.
    const __m128i h = _mm_xor_si128(pieceHigh, middle);
    const __m128i l = _mm_xor_si128(pieceLow, middle);
    const __m128i over =
        _mm_or_si128(_mm_cmpgt_epi8(h, _mm_set1_epi8(static_cast<char>(limits.above))),
                     _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(limits.below)), l));
    if (_mm_movemask_epi8(over) != 0) {
      CountPiece(in, start, stop, limits, clips);
    } else {
      clips.run = 0;
    }
    high = _mm_max_epi16(high, _mm_srai_epi16(_mm_unpacklo_epi8(h, h), 8));
    high = _mm_max_epi16(high, _mm_srai_epi16(_mm_unpackhi_epi8(h, h), 8));
    low = _mm_min_epi16(low, _mm_srai_epi16(_mm_unpacklo_epi8(l, l), 8));
    low = _mm_min_epi16(low, _mm_srai_epi16(_mm_unpackhi_epi8(l, l), 8));
  }
  return Measured{SumOfLanes64(total), Magnitude16(high, low)};
}

// What a stretch measured, as the sums of doubles. Both exact: the largest magnitude on
// the 16-bit scale is at most 2^15, the sum is a double exactly below 2^53, and the
// unit's square is a power of two.
template <typename Format>
FusedBlock::Sums Scaled(Measured m, double scale) noexcept {
  const double largest = static_cast<double>(m.magnitude * Format::kUnit);
  const double scale2 = scale * scale;
  return FusedBlock::Sums{largest * largest * scale2,
                          m.sum * static_cast<double>(Format::kUnit * Format::kUnit) * scale2, 0};
}

// The pass over one stretch: the bulk of it through the SSE2 or the AVX2 pass, the last
// few samples one at a time; with AVX2, a short one in a single step. The clip state is
// worked on where it lies, not in a copy: copying the whole of it just after the passes
// stored its run alone made the processor wait for the store (a load that spans a
// narrower store is not forwarded from it), a stall longer than a short stretch's pass.
// Nothing below reads it in a loop that stores to the output.
template <typename Format, bool kAvx2>
FusedBlock::Sums Pass(const typename Format::Sample* in, typename Format::Sample* out,
                      typename Format::Sample* keep, int32_t count, double scale,
                      FusedBlock::Clips& clips) noexcept {
  if (count <= 0) return FusedBlock::Sums{0.0, 0.0, 0};
  const Limits limits = LimitsFor<Format>(clips.level);
  if constexpr (kAvx2) {
    // A short stretch in one go, without the bulk pass's loops and reductions.
    constexpr int32_t kShort = std::is_same_v<Format, Int16Format> ? IntegerBlockAvx2::kShort16
                                                                   : IntegerBlockAvx2::kShort8;
    if (count >= kShort && count <= 2 * kShort) {
      Measured m{0, 0};
      if constexpr (std::is_same_v<Format, Int16Format>) {
        m = IntegerBlockAvx2::Int16Short(in, out, keep, count, limits, clips);
      } else {
        m = IntegerBlockAvx2::UInt8Short(in, out, keep, count, limits, clips);
      }
      return Scaled<Format>(m, scale);
    }
  }
  const int32_t whole = count & ~7;
  Measured m{0, 0};
  if (whole > 0) {
    if constexpr (std::is_same_v<Format, Int16Format>) {
      m = kAvx2 ? IntegerBlockAvx2::Int16(in, out, keep, whole, limits, clips)
                : IntegerBlock::Int16(in, out, keep, whole, limits, clips);
    } else {
      m = kAvx2 ? IntegerBlockAvx2::UInt8(in, out, keep, whole, limits, clips)
                : IntegerBlock::UInt8(in, out, keep, whole, limits, clips);
    }
  }
  if (whole < count) {
    uint32_t bits = 0;
    for (int32_t i = whole; i < count; ++i) {
      const int32_t v = Format::Value(in[i]);
      if (out != nullptr) out[i] = in[i];
      if (keep != nullptr) keep[i] = in[i];
      m.sum += static_cast<double>(v * v);
      m.magnitude = std::max(m.magnitude, v < 0 ? -v : v);
      if (v > limits.above || v < limits.below) bits |= 1u << (i - whole);
    }
    FusedBlock::CountRuns(clips, bits, count - whole);
  }
  return Scaled<Format>(m, scale);
}

template <typename Format>
FusedBlock::Sums PassAs(const void* in, void* out, void* keep, int32_t count, double scale,
                        FusedBlock::Clips& clips, bool avx2) noexcept {
  using Sample = typename Format::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  Sample* kept = static_cast<Sample*>(keep);
  return avx2 ? Pass<Format, true>(from, to, kept, count, scale, clips)
              : Pass<Format, false>(from, to, kept, count, scale, clips);
}

}  // namespace

FusedBlock::Sums IntegerBlock::Convert(SampleKind kind, const void* in, void* out, void* keep,
                                       int32_t count, double scale, FusedBlock::Clips& clips,
                                       bool avx2) noexcept {
  if (kind == SampleKind::kInt16) {
    return PassAs<Int16Format>(in, out, keep, count, scale, clips, avx2);
  }
  return PassAs<UInt8Format>(in, out, keep, count, scale, clips, avx2);
}

IntegerBlock::Measured IntegerBlock::Int16(const int16_t* in, int16_t* out, int16_t* keep,
                                           int32_t count, const Limits& limits,
                                           FusedBlock::Clips& clips) noexcept {
  if (out == nullptr) {
    return keep == nullptr ? Int16Pass<false, false>(in, nullptr, nullptr, count, limits, clips)
                           : Int16Pass<false, true>(in, nullptr, keep, count, limits, clips);
  }
  return keep == nullptr ? Int16Pass<true, false>(in, out, nullptr, count, limits, clips)
                         : Int16Pass<true, true>(in, out, keep, count, limits, clips);
}

IntegerBlock::Measured IntegerBlock::UInt8(const uint8_t* in, uint8_t* out, uint8_t* keep,
                                           int32_t count, const Limits& limits,
                                           FusedBlock::Clips& clips) noexcept {
  if (out == nullptr) {
    return keep == nullptr ? UInt8Pass<false, false>(in, nullptr, nullptr, count, limits, clips)
                           : UInt8Pass<false, true>(in, nullptr, keep, count, limits, clips);
  }
  return keep == nullptr ? UInt8Pass<true, false>(in, out, nullptr, count, limits, clips)
                         : UInt8Pass<true, true>(in, out, keep, count, limits, clips);
}

uint32_t IntegerBlock::Int16Bits(const int16_t* in, int32_t n, const Limits& limits) noexcept {
  const __m128i above = _mm_set1_epi16(static_cast<int16_t>(limits.above));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(limits.below));
  const auto over = [&](const int16_t* from) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    return _mm_or_si128(_mm_cmpgt_epi16(v, above), _mm_cmpgt_epi16(below, v));
  };
  uint32_t bits = 0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i lanes = _mm_packs_epi16(over(in + i), over(in + i + 8));
    bits |= static_cast<uint32_t>(_mm_movemask_epi8(lanes)) << i;
  }
  if (i + 8 <= n) {
    const __m128i lanes = _mm_packs_epi16(over(in + i), _mm_setzero_si128());
    bits |= static_cast<uint32_t>(_mm_movemask_epi8(lanes)) << i;
    i += 8;
  }
  for (; i < n; ++i) {
    if (in[i] > limits.above || in[i] < limits.below) bits |= 1u << i;
  }
  return bits;
}

uint32_t IntegerBlock::UInt8Bits(const uint8_t* in, int32_t n, const Limits& limits) noexcept {
  const __m128i middle = _mm_set1_epi8(-128);
  const __m128i above = _mm_set1_epi8(static_cast<char>(limits.above));
  const __m128i below = _mm_set1_epi8(static_cast<char>(limits.below));
  const auto over = [&](__m128i v) noexcept {
    const __m128i centred = _mm_xor_si128(v, middle);
    return _mm_or_si128(_mm_cmpgt_epi8(centred, above), _mm_cmpgt_epi8(below, centred));
  };
  uint32_t bits = 0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    bits |= static_cast<uint32_t>(_mm_movemask_epi8(over(v))) << i;
  }
  if (i + 8 <= n) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    bits |= (static_cast<uint32_t>(_mm_movemask_epi8(over(v))) & 0xFFu) << i;
    i += 8;
  }
  for (; i < n; ++i) {
    const int32_t v = UInt8Format::Value(in[i]);
    if (v > limits.above || v < limits.below) bits |= 1u << i;
  }
  return bits;
}

}  // namespace quelmar
