#include "measure/IntegerBlockAvx2.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>

#include "measure/FusedBlockAvx.h"

// Every function below that touches a 256-bit register carries this, and only they do:
// an inline function of a header compiled for AVX2 here could be the one copy the
// linker keeps for the whole library.
#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace quelmar {

namespace {

using Limits = IntegerBlock::Limits;
using Measured = IntegerBlock::Measured;

constexpr int32_t kChunk = FusedBlock::kRunBits;

// The 8-bit pass adds four squares, each in [-2^14, 2^14], to a 32-bit lane per 32
// samples, which it holds signed.
static_assert((int64_t{IntegerBlock::kPiece} / 32) * 4 << 14 < (int64_t{1} << 31),
              "the 8-bit sums of a piece fit their 32-bit lanes");
static_assert(IntegerBlock::kPiece / 32 <= 255, "a piece's zeros fit the byte counters");

// The sum of four 64-bit lanes, as a double, exactly when it is at least 0 and below
// 2^52 (a lane alone may be below 0): added up as integers, and the total put under the
// exponent of 2^52, which is then taken away again.
QUELMAR_AVX2 inline double SumOfLanes64(__m256i v) noexcept {
  __m128i total = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  total = _mm_add_epi64(total, _mm_unpackhi_epi64(total, total));
  const __m128d magic = _mm_set1_pd(0x1p52);
  return _mm_cvtsd_f64(
      _mm_sub_sd(_mm_castsi128_pd(_mm_or_si128(total, _mm_castpd_si128(magic))), magic));
}

// The sum of squares of 16-bit lanes. pmaddwd adds two squares into a 32-bit lane, at
// most 2^31 (two times -32768), which is right read unsigned; two such lanes added could
// wrap. So each 64-bit lane of its result, even + 2^32 * odd, is added as it stands into
// one sum, and its odd half alone into another: the total is the first, less 2^32 - 1
// times the second, all modulo 2^64, where it fits. That is two operations a register
// fewer than splitting the halves apart.
struct SquareSum {
  __m256i all;
  __m256i odd;
  QUELMAR_AVX2 void Add(__m256i a, __m256i b) noexcept {
    const __m256i pa = _mm256_madd_epi16(a, a);
    const __m256i pb = _mm256_madd_epi16(b, b);
    all = _mm256_add_epi64(all, _mm256_add_epi64(pa, pb));
    odd = _mm256_add_epi64(odd,
                           _mm256_add_epi64(_mm256_srli_epi64(pa, 32), _mm256_srli_epi64(pb, 32)));
  }
  QUELMAR_AVX2 double Total() const noexcept {
    // Lane by lane, which is as linear as the whole.
    return SumOfLanes64(_mm256_add_epi64(_mm256_sub_epi64(all, _mm256_slli_epi64(odd, 32)), odd));
  }
};

// 16-bit lanes above `above` or below `below`, all ones.
QUELMAR_AVX2 inline __m256i Over16(__m256i v, __m256i above, __m256i below) noexcept {
  return _mm256_or_si256(_mm256_cmpgt_epi16(v, above), _mm256_cmpgt_epi16(below, v));
}

// The clips of samples [start, stop) of a piece whose extremes reached the limits:
// thirty-two bits from two registers at a time.
QUELMAR_AVX2 void CountInt16(const int16_t* in, int32_t start, int32_t stop, const Limits& limits,
                             FusedBlock::Clips& clips) noexcept {
  const __m256i above = _mm256_set1_epi16(static_cast<int16_t>(limits.above));
  const __m256i below = _mm256_set1_epi16(static_cast<int16_t>(limits.below));
  int32_t at = start;
  for (; at + kChunk <= stop; at += kChunk) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 16));
    // packs works within each 128-bit half: the permute puts the bytes back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(Over16(a, above, below), Over16(b, above, below)),
        _MM_SHUFFLE(3, 1, 2, 0));
    FusedBlock::CountRuns(clips, static_cast<uint32_t>(_mm256_movemask_epi8(bytes)), kChunk);
  }
  if (at < stop) {
    FusedBlock::CountRuns(clips, IntegerBlock::Int16Bits(in + at, stop - at, limits), stop - at);
  }
}

QUELMAR_AVX2 void CountUInt8(const uint8_t* in, int32_t start, int32_t stop, const Limits& limits,
                             FusedBlock::Clips& clips) noexcept {
  const __m256i middle = _mm256_set1_epi8(-128);
  const __m256i above = _mm256_set1_epi8(static_cast<char>(limits.above));
  const __m256i below = _mm256_set1_epi8(static_cast<char>(limits.below));
  int32_t at = start;
  for (; at + kChunk <= stop; at += kChunk) {
    const __m256i centred =
        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at)), middle);
    const __m256i over =
        _mm256_or_si256(_mm256_cmpgt_epi8(centred, above), _mm256_cmpgt_epi8(below, centred));
    FusedBlock::CountRuns(clips, static_cast<uint32_t>(_mm256_movemask_epi8(over)), kChunk);
  }
  if (at < stop) {
    FusedBlock::CountRuns(clips, IntegerBlock::UInt8Bits(in + at, stop - at, limits), stop - at);
  }
}

// Whether a lane of mag, unsigned, reaches the limits' magnitude.
QUELMAR_AVX2 inline bool Reach16(__m256i mag, const Limits& limits) noexcept {
  if (limits.reach == 0) return true;
  if (limits.reach > 32768) return false;
  const __m256i reach = _mm256_set1_epi16(static_cast<int16_t>(limits.reach));
  const __m256i at = _mm256_cmpeq_epi16(_mm256_max_epu16(mag, reach), mag);
  return !_mm256_testz_si256(at, at);
}

QUELMAR_AVX2 inline bool Reach8(__m256i mag, const Limits& limits) noexcept {
  if (limits.reach == 0) return true;
  if (limits.reach > 128) return false;
  const __m256i reach = _mm256_set1_epi8(static_cast<char>(limits.reach));
  const __m256i at = _mm256_cmpeq_epi8(_mm256_max_epu8(mag, reach), mag);
  return !_mm256_testz_si256(at, at);
}

// The largest of the unsigned 16-bit lanes.
QUELMAR_AVX2 inline int32_t Largest16(__m256i mag) noexcept {
  __m128i m = _mm_max_epu16(_mm256_castsi256_si128(mag), _mm256_extracti128_si256(mag, 1));
  m = _mm_max_epu16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epu16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_epu16(m, _mm_srli_epi32(m, 16));
  return _mm_cvtsi128_si32(m) & 0xFFFF;
}

// The magnitudes are kept as unsigned 16-bit lanes: |x| of -32768 is 0x8000, which is
// 32768 read unsigned. One register for both polarities leaves the others to the loop.
template <bool kCopy, bool kKeep>
QUELMAR_AVX2 Measured Int16Pass(const int16_t* in, int16_t* out, int16_t* keep, int32_t count,
                                const Limits& limits, FusedBlock::Clips& clips) noexcept {
  __m256i mag = _mm256_setzero_si256();
  SquareSum squares{_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int32_t start = 0; start < count; start += IntegerBlock::kPiece) {
    const int32_t stop = std::min(count, start + IntegerBlock::kPiece);
    __m256i pieceMag = _mm256_setzero_si256();
    int32_t at = start;
    for (; at + 32 <= stop; at += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 16));
      if (kCopy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 16), b);
      }
      if (kKeep) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at + 16), b);
      }
      pieceMag =
          _mm256_max_epu16(pieceMag, _mm256_max_epu16(_mm256_abs_epi16(a), _mm256_abs_epi16(b)));
      squares.Add(a, b);
    }
    // The last 8, 16 or 24 samples, eight at a time, in the low half of a register
    // whose high half is 0, which adds nothing.
    for (; at < stop; at += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
      if (kKeep) _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + at), v);
      const __m256i a = _mm256_set_m128i(_mm_setzero_si128(), v);
      pieceMag = _mm256_max_epu16(pieceMag, _mm256_abs_epi16(a));
      squares.Add(a, _mm256_setzero_si256());
    }
    if (Reach16(pieceMag, limits)) {
      CountInt16(in, start, stop, limits, clips);
    } else {
      clips.run = 0;
    }
    mag = _mm256_max_epu16(mag, pieceMag);
  }
  return Measured{squares.Total(), Largest16(mag)};
}

// The squares of 8-bit samples come from pmaddubsw of u = |x - 128| with itself: the
// unsigned operand reads u as it is, the signed one as u too, except that 128 (a sample
// of 0) reads as -128, so its square comes out 2^15 short. The pairs lie in
// [-2^15, 2 * 127^2] and never saturate; a piece with a sample of 0 (its largest u is
// 128) is read again for the count of them, which puts the 2^15s back.
QUELMAR_AVX2 inline __m256i Squares8(__m256i u) noexcept {
  return _mm256_madd_epi16(_mm256_maddubs_epi16(u, u), _mm256_set1_epi16(1));
}

// The samples of 0 among [start, stop), a multiple of 8 long.
QUELMAR_AVX2 int32_t Zeros8(const uint8_t* in, int32_t start, int32_t stop) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  // All ones per zero byte, subtracted: a byte counts up to 255 steps, more than a
  // piece has.
  __m256i count = zero;
  int32_t at = start;
  for (; at + 32 <= stop; at += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    count = _mm256_sub_epi8(count, _mm256_cmpeq_epi8(v, zero));
  }
  for (; at < stop; at += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
    const __m128i zeros =
        _mm_unpacklo_epi64(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_setzero_si128());
    count = _mm256_sub_epi8(count, _mm256_set_m128i(_mm_setzero_si128(), zeros));
  }
  return static_cast<int32_t>(SumOfLanes64(_mm256_sad_epu8(count, zero)));
}

template <bool kCopy, bool kKeep>
QUELMAR_AVX2 Measured UInt8Pass(const uint8_t* in, uint8_t* out, uint8_t* keep, int32_t count,
                                const Limits& limits, FusedBlock::Clips& clips) noexcept {
  const __m256i middle = _mm256_set1_epi8(-128);
  const __m256i zero = _mm256_setzero_si256();
  // |x - 128| as unsigned bytes, at most 128.
  __m256i mag = zero;
  __m256i total = zero;  // 64-bit lanes
  int32_t zeros = 0;
  for (int32_t start = 0; start < count; start += IntegerBlock::kPiece) {
    const int32_t stop = std::min(count, start + IntegerBlock::kPiece);
    __m256i pieceMag = zero;
    // Four squares of at most 2^14 to a lane per step: 32-bit lanes hold a piece's.
    __m256i sum = zero;
    int32_t at = start;
    // Two registers a step, two chains apart.
    for (; at + 64 <= stop; at += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 32));
      if (kCopy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 32), b);
      }
      if (kKeep) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at + 32), b);
      }
      // x ^ 0x80 is x - 128 as a signed byte.
      const __m256i ua = _mm256_abs_epi8(_mm256_xor_si256(a, middle));
      const __m256i ub = _mm256_abs_epi8(_mm256_xor_si256(b, middle));
      pieceMag = _mm256_max_epu8(pieceMag, _mm256_max_epu8(ua, ub));
      sum = _mm256_add_epi32(sum, _mm256_add_epi32(Squares8(ua), Squares8(ub)));
    }
    if (at + 32 <= stop) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
      if (kCopy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), v);
      if (kKeep) _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at), v);
      const __m256i u = _mm256_abs_epi8(_mm256_xor_si256(v, middle));
      pieceMag = _mm256_max_epu8(pieceMag, u);
      sum = _mm256_add_epi32(sum, Squares8(u));
      at += 32;
    }
    // The last 8, 16 or 24 samples, eight at a time, in the low end of a register whose
    // other lanes are 0 once centred, which adds nothing.
    for (; at < stop; at += 8) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
      if (kCopy) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), v);
      if (kKeep) _mm_storel_epi64(reinterpret_cast<__m128i*>(keep + at), v);
      const __m128i u = _mm_abs_epi8(_mm_unpacklo_epi64(
          _mm_xor_si128(v, _mm256_castsi256_si128(middle)), _mm_setzero_si128()));
      const __m256i wide = _mm256_set_m128i(_mm_setzero_si128(), u);
      pieceMag = _mm256_max_epu8(pieceMag, wide);
      sum = _mm256_add_epi32(sum, Squares8(wide));
    }
    // The lanes are signed here, below 0 only for samples of 0.
    total = _mm256_add_epi64(
        total, _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(sum)),
                                _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sum, 1))));
    // A magnitude of 128 is the only one with its top bit set.
    if (_mm256_movemask_epi8(pieceMag) != 0) zeros += Zeros8(in, start, stop);
    if (Reach8(pieceMag, limits)) {
      CountUInt8(in, start, stop, limits, clips);
    } else {
      clips.run = 0;
    }
    mag = _mm256_max_epu8(mag, pieceMag);
  }
  // The bytes' largest, as 16-bit lanes.
  const __m256i words =
      _mm256_max_epu16(_mm256_unpacklo_epi8(mag, zero), _mm256_unpackhi_epi8(mag, zero));
  // The zeros' 2^15s go in before the total becomes a double, which takes one of 0 or
  // more only.
  const __m256i back =
      _mm256_slli_epi64(_mm256_set_m128i(_mm_setzero_si128(), _mm_cvtsi32_si128(zeros)), 15);
  return Measured{SumOfLanes64(_mm256_add_epi64(total, back)), Largest16(words)};
}

// The bytes of [0, n) for 16 <= n <= 32 as two 16-byte registers, the second ending at
// n: it repeats the first's last 32 - n bytes, which a copy writes twice and a maximum
// takes twice, and which Fresh masks off where they must count once.
struct Overlapped {
  __m128i first;
  __m128i last;
};

inline Overlapped LoadOverlapped(const void* in, int32_t n) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(in);
  return Overlapped{_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 16))};
}

inline void StoreOverlapped(void* out, int32_t n, Overlapped v) noexcept {
  auto* bytes = static_cast<unsigned char*>(out);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v.first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + n - 16), v.last);
}

// All ones over the bytes of the last register that the first does not hold.
inline __m128i Fresh(int32_t n) noexcept {
  alignas(16) static constexpr unsigned char kEdge[32] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kEdge + (n - 16)));
}

// A stretch's clip bits, given: no call for a stretch without one.
inline void CountStretch(FusedBlock::Clips& clips, uint32_t bits, int32_t n) noexcept {
  if (bits == 0) {
    clips.run = 0;
  } else {
    FusedBlock::CountRuns(clips, bits, n);
  }
}

bool Detect() noexcept {
  // AVX2 works on the registers whose saving FusedBlockAvx checks.
  if (!FusedBlockAvx::Available()) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned int kAvx2 = 1u << 5;
  return (ebx & kAvx2) != 0;
}

}  // namespace

bool IntegerBlockAvx2::Available() noexcept { return Detect(); }

QUELMAR_AVX2 IntegerBlock::Measured IntegerBlockAvx2::Int16(const int16_t* in, int16_t* out,
                                                            int16_t* keep, int32_t count,
                                                            const Limits& limits,
                                                            FusedBlock::Clips& clips) noexcept {
  if (out == nullptr) {
    return keep == nullptr ? Int16Pass<false, false>(in, nullptr, nullptr, count, limits, clips)
                           : Int16Pass<false, true>(in, nullptr, keep, count, limits, clips);
  }
  return keep == nullptr ? Int16Pass<true, false>(in, out, nullptr, count, limits, clips)
                         : Int16Pass<true, true>(in, out, keep, count, limits, clips);
}

QUELMAR_AVX2 IntegerBlock::Measured IntegerBlockAvx2::UInt8(const uint8_t* in, uint8_t* out,
                                                            uint8_t* keep, int32_t count,
                                                            const Limits& limits,
                                                            FusedBlock::Clips& clips) noexcept {
  if (out == nullptr) {
    return keep == nullptr ? UInt8Pass<false, false>(in, nullptr, nullptr, count, limits, clips)
                           : UInt8Pass<false, true>(in, nullptr, keep, count, limits, clips);
  }
  return keep == nullptr ? UInt8Pass<true, false>(in, out, nullptr, count, limits, clips)
                         : UInt8Pass<true, true>(in, out, keep, count, limits, clips);
}

QUELMAR_AVX2 IntegerBlock::Measured IntegerBlockAvx2::Int16Short(
    const int16_t* in, int16_t* out, int16_t* keep, int32_t count, const Limits& limits,
    FusedBlock::Clips& clips) noexcept {
  const int32_t bytes = 2 * count;
  const Overlapped v = LoadOverlapped(in, bytes);
  if (out != nullptr) StoreOverlapped(out, bytes, v);
  if (keep != nullptr) StoreOverlapped(keep, bytes, v);
  // |x| of -32768 is 0x8000, 32768 read unsigned.
  __m128i mag = _mm_max_epu16(_mm_abs_epi16(v.first), _mm_abs_epi16(v.last));
  mag = _mm_max_epu16(mag, _mm_shuffle_epi32(mag, _MM_SHUFFLE(1, 0, 3, 2)));
  mag = _mm_max_epu16(mag, _mm_shuffle_epi32(mag, _MM_SHUFFLE(2, 3, 0, 1)));
  mag = _mm_max_epu16(mag, _mm_srli_epi32(mag, 16));
  // Each 32-bit lane at most 2^31, so widened to 64 bits before any addition.
  const __m128i last = _mm_and_si128(v.last, Fresh(bytes));
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepu32_epi64(_mm_madd_epi16(v.first, v.first)),
                                        _mm256_cvtepu32_epi64(_mm_madd_epi16(last, last)));
  const __m128i above = _mm_set1_epi16(static_cast<int16_t>(limits.above));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(limits.below));
  const auto over = [&](__m128i x) noexcept {
    return _mm_or_si128(_mm_cmpgt_epi16(x, above), _mm_cmpgt_epi16(below, x));
  };
  // Bit i of the mask is sample i of the first register for i < 8 and sample
  // count - 16 + i of the last one above; the repeated samples' bits repeat the first's.
  const auto mask =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(over(v.first), over(v.last))));
  CountStretch(clips, (mask & 0xFFu) | ((mask >> 8) << (count - 8)), count);
  return Measured{SumOfLanes64(wide), _mm_cvtsi128_si32(mag) & 0xFFFF};
}

QUELMAR_AVX2 IntegerBlock::Measured IntegerBlockAvx2::UInt8Short(
    const uint8_t* in, uint8_t* out, uint8_t* keep, int32_t count, const Limits& limits,
    FusedBlock::Clips& clips) noexcept {
  const Overlapped v = LoadOverlapped(in, count);
  if (out != nullptr) StoreOverlapped(out, count, v);
  if (keep != nullptr) StoreOverlapped(keep, count, v);
  const __m128i middle = _mm_set1_epi8(-128);
  const __m128i first = _mm_xor_si128(v.first, middle);
  const __m128i last = _mm_xor_si128(v.last, middle);
  const __m128i fresh = Fresh(count);
  const __m128i uFirst = _mm_abs_epi8(first);
  const __m128i uLast = _mm_and_si128(_mm_abs_epi8(last), fresh);
  // Squares as in the long pass, 2^15 short for each sample of 0 (u of 128).
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_maddubs_epi16(uFirst, uFirst), ones),
                              _mm_madd_epi16(_mm_maddubs_epi16(uLast, uLast), ones));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  int32_t total = _mm_cvtsi128_si32(sum);
  // The largest magnitude by phminposuw on the complements of the bytes as words.
  const __m128i mag = _mm_max_epu8(uFirst, uLast);
  const __m128i words = _mm_max_epu16(_mm_unpacklo_epi8(mag, _mm_setzero_si128()),
                                      _mm_unpackhi_epi8(mag, _mm_setzero_si128()));
  const int32_t largest =
      0xFFFF -
      (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(words, _mm_set1_epi16(-1)))) & 0xFFFF);
  if (largest == 128) {
    // One per sample of 0, the repeated ones masked off, added up by psadbw.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i zeros =
        _mm_add_epi8(_mm_and_si128(_mm_cmpeq_epi8(v.first, zero), one),
                     _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v.last, zero), fresh), one));
    const __m128i halves = _mm_sad_epu8(zeros, zero);
    total += _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_unpackhi_epi64(halves, halves))) << 15;
  }
  const __m128i above = _mm_set1_epi8(static_cast<char>(limits.above));
  const __m128i below = _mm_set1_epi8(static_cast<char>(limits.below));
  const auto over = [&](__m128i x) noexcept {
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(x, above), _mm_cmpgt_epi8(below, x))));
  };
  CountStretch(clips, over(first) | (over(last) << (count - 16)), count);
  return Measured{static_cast<double>(total), largest};
}

}  // namespace quelmar
