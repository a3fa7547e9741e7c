#include "measure/FusedBlock.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "measure/FusedBlockAvx.h"
#include "measure/FusedBlockAvx2.h"
#include "measure/FusedBlockAvx512.h"
#include "measure/IntegerBlock.h"
#include "measure/PowerOfTwo.h"

#if !defined(__SSE2__)
#error "the audio path is written for SSE2 (the 32-bit build uses -msse2 -mfpmath=sse)"
#endif

namespace quelmar {

namespace {

constexpr int32_t kChunk = FusedBlock::kRunBits;

// The inner loop the passes take: the widest one that runs here. Set while the
// library loads (and by tests), read once per stretch.
std::atomic<FusedBlock::Kernel> gKernel{FusedBlockAvx512::Available() ? FusedBlock::Kernel::kAvx512
                                        : FusedBlockAvx2::Available() ? FusedBlock::Kernel::kAvx2
                                        : FusedBlockAvx::Available()  ? FusedBlock::Kernel::kAvx
                                                                      : FusedBlock::Kernel::kSse2};

// Whether 16- and 8-bit samples take IntegerBlockAvx2: every kernel from AVX2 on does.
inline bool UsesAvx2(FusedBlock::Kernel kernel) noexcept {
  return kernel == FusedBlock::Kernel::kAvx2 || kernel == FusedBlock::Kernel::kAvx512;
}

// Eight samples as four pairs of doubles, named rather than indexed so that the
// compiler keeps them in registers.
struct Eight {
  __m128d a, b, c, d;
};

// Four pairs of doubles stored as they are.
inline void Store(double* to, const Eight& v) noexcept {
  _mm_storeu_pd(to, v.a);
  _mm_storeu_pd(to + 2, v.b);
  _mm_storeu_pd(to + 4, v.c);
  _mm_storeu_pd(to + 6, v.d);
}

// 16 bytes moved as integers: they go out exactly as they came, NaNs too.
template <bool kCopy, bool kKeep>
inline void Store16(void* out, void* keep, __m128i v) noexcept {
  if (kCopy) _mm_storeu_si128(static_cast<__m128i*>(out), v);
  if (kKeep) _mm_storeu_si128(static_cast<__m128i*>(keep), v);
}

// Each reader loads eight samples, copies their bytes to the output and to the kept copy
// when asked, and hands them on as four pairs of doubles; Wide converts one sample for
// the tail.
struct Float64In {
  static constexpr SampleKind kKind = SampleKind::kFloat64;
  using Sample = double;
  static double Wide(Sample s) noexcept { return s; }
  template <bool kCopy, bool kKeep>
  static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    const Eight v{_mm_loadu_pd(in), _mm_loadu_pd(in + 2), _mm_loadu_pd(in + 4),
                  _mm_loadu_pd(in + 6)};
    if (kCopy) Store(out, v);
    if (kKeep) Store(keep, v);
    return v;
  }
};

struct Float32In {
  static constexpr SampleKind kKind = SampleKind::kFloat32;
  using Sample = float;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy, bool kKeep>
  static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    // Integer moves for the copy: the bytes go out exactly as they came, NaNs too.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    Store16<kCopy, kKeep>(out, keep, a);
    Store16<kCopy, kKeep>(kCopy ? out + 4 : nullptr, kKeep ? keep + 4 : nullptr, b);
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    return Eight{_mm_cvtps_pd(fa), _mm_cvtps_pd(_mm_movehl_ps(fa, fa)), _mm_cvtps_pd(fb),
                 _mm_cvtps_pd(_mm_movehl_ps(fb, fb))};
  }
};

// Two times four 32-bit integers as four pairs of doubles.
inline Eight WidenInt32(__m128i lo, __m128i hi) noexcept {
  return Eight{_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 2, 3, 2))),
               _mm_cvtepi32_pd(hi),
               _mm_cvtepi32_pd(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 2, 3, 2)))};
}

struct Int32In {
  static constexpr SampleKind kKind = SampleKind::kInt32;
  using Sample = int32_t;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy, bool kKeep>
  static Eight Load(const Sample* in, Sample* out, Sample* keep) noexcept {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    Store16<kCopy, kKeep>(out, keep, a);
    Store16<kCopy, kKeep>(kCopy ? out + 4 : nullptr, kKeep ? keep + 4 : nullptr, b);
    return WidenInt32(a, b);
  }
};

// 16- and 8-bit samples are measured by IntegerBlock; these readers only widen what the
// conversion buffer keeps beyond the measured part.
struct Int16In {
  using Sample = int16_t;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
};

// 8-bit samples are unsigned around 128; measured as (x - 128) * 256, on the 16-bit scale.
struct UInt8In {
  using Sample = uint8_t;
  static double Wide(Sample s) noexcept { return (static_cast<int32_t>(s) - 128) * 256.0; }
};

// Rounded-up 2^16 / m for run lengths m of 2 to kChunk: (t * kInverse[m]) >> 16 is
// t / m for every t below 2 * kChunk, which spares the division per run.
struct Inverses {
  uint32_t of[kChunk + 1];
  constexpr Inverses() : of{} {
    for (uint32_t m = 1; m <= static_cast<uint32_t>(kChunk); ++m) of[m] = (65536u + m - 1u) / m;
  }
};
constexpr Inverses kInverse{};

// One run of len <= kChunk samples at or above full scale, continuing the run carried in.
inline void AddRun(FusedBlock::Clips& c, int32_t len) noexcept {
  int32_t run = c.run;
  const int32_t m = c.maxCount;
  if (m <= kChunk && run >= 0) {
    // Without a branch on the samples. A length of 1 or less makes every sample a
    // clip; a carried run one short of the length or beyond it (the length was lowered
    // meanwhile) acts as one short, finishing a clip at the first sample.
    const int32_t length = std::max(m, 1);
    const uint32_t total =
        static_cast<uint32_t>(std::min(run, length - 1) + len);  // below 2 * kChunk
    const uint32_t q = (total * kInverse.of[length]) >> 16;
    c.clips += static_cast<int32_t>(q);
    c.run = static_cast<int32_t>(total - q * static_cast<uint32_t>(length));
    return;
  }
  // The first sample of the run finishes a clip at once when the carried run is one
  // short of the length, or longer than a length that was lowered meanwhile.
  if (static_cast<int64_t>(run) + 1 >= m) {
    ++c.clips;
    run = 0;
    --len;
  }
  if (m <= 1) {
    c.clips += len;
    run = 0;
  } else {
    // From here run < m - 1, so the total stays below m + kChunk.
    const int64_t total = static_cast<int64_t>(run) + len;
    if (total < m) {
      run = static_cast<int32_t>(total);
    } else if (m > kChunk) {
      // Below 2m: exactly one clip.
      ++c.clips;
      run = static_cast<int32_t>(total - m);
    } else {
      const uint32_t t = static_cast<uint32_t>(total);  // below 2 * kChunk
      const uint32_t q = (t * kInverse.of[m]) >> 16;
      c.clips += static_cast<int32_t>(q);
      run = static_cast<int32_t>(t - q * static_cast<uint32_t>(m));
    }
  }
  c.run = run;
}

// The exact clip count of n <= kChunk samples, one bit each (bits at n and above clear),
// one step per run: for the run lengths and carried runs CountBits leaves to it.
void CountRunByRun(FusedBlock::Clips& c, uint32_t bits, int32_t n) noexcept {
  if (bits == ~0u) {
    AddRun(c, kChunk);
    return;
  }
  int32_t pos = 0;
  while (bits != 0) {
    const int32_t zeros = __builtin_ctz(bits);
    if (zeros > 0) {
      c.run = 0;
      bits >>= zeros;
      pos += zeros;
    }
    // Not all ones: at least one bit was shifted in from above.
    const int32_t ones = __builtin_ctz(~bits);
    AddRun(c, ones);
    pos += ones;
    bits >>= ones;
  }
  if (pos < n) c.run = 0;
}

// Bits 0, m, 2m, ... of a word for run lengths m of 1 to kChunk: the places of one phase
// of the length, shifted to the others.
struct Combs {
  uint32_t of[kChunk + 1];
  constexpr Combs() : of{} {
    for (int32_t m = 1; m <= kChunk; ++m) {
      for (int32_t at = 0; at < kChunk; at += m) of[m] |= 1u << at;
    }
  }
};
constexpr Combs kComb{};

// A word's clips are counted in two parts. Its inner runs (all but the one from bit 0)
// do not depend on the run carried in, so that a piece's words are counted side by
// side; what does (the run from bit 0, which goes on from the carried one, and the run
// carried out) is one short step per word after them (Chain).
//
// Side by side, with no branch on the bits: a run that starts at bit s > 0 finishes a
// clip at s + length - 1, s + 2 length - 1, ... as long as it lasts, at the places one
// before its start's phase (s mod length). The runs are taken phase by phase, each
// phase's picked out by adding their start bits to the word (which carries through those
// runs and clears them) and their clips by the comb of the phase before, so that every
// clip is one bit, and four words' bits are counted at once.

// One word's inner clips on its own, run by run: cheaper than all the phases for a
// single word, as a word of clipped audio holds a few runs. The only branch on the bits
// is the loop's end, once per word.
inline uint32_t InnerRunClips(uint32_t bits, uint32_t length) noexcept {
  uint32_t starts = bits & ~(bits << 1) & ~1u;
  // The last bit of each run, less the head run's when there is one.
  uint32_t ends = bits & ~(bits >> 1);
  ends &= ends - (bits & 1u);
  uint32_t clips = 0;
  while (starts != 0) {
    const uint32_t run = static_cast<uint32_t>(__builtin_ctz(ends) - __builtin_ctz(starts)) + 1u;
    clips += (run * kInverse.of[length]) >> 16;
    starts &= starts - 1u;
    ends &= ends - 1u;
  }
  return clips;
}

// Four words' run starts but at bit 0.
inline __m128i LaterStarts(__m128i bits) noexcept {
  return _mm_andnot_si128(_mm_or_si128(_mm_slli_epi32(bits, 1), _mm_set1_epi32(1)), bits);
}

// Four whole words' inner clips as bits, side by side.
inline __m128i InnerClips(__m128i bits, __m128i later, uint32_t length, __m128i comb,
                          __m128i combBefore) noexcept {
  __m128i phase = comb;
  __m128i before = combBefore;
  __m128i at = _mm_setzero_si128();
  for (uint32_t p = 0; p < length; ++p) {
    const __m128i own = _mm_andnot_si128(_mm_add_epi32(bits, _mm_and_si128(later, phase)), bits);
    at = _mm_or_si128(at, _mm_and_si128(own, before));
    before = phase;
    phase = _mm_slli_epi32(phase, 1);
  }
  return at;
}

// Each byte of each lane its count of set bits (at most 8).
inline __m128i ByteOnes(__m128i x) noexcept {
  const __m128i fives = _mm_set1_epi8(0x55);
  const __m128i threes = _mm_set1_epi8(0x33);
  x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), fives));
  x = _mm_add_epi8(_mm_and_si128(x, threes), _mm_and_si128(_mm_srli_epi16(x, 2), threes));
  return _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi16(x, 4)), _mm_set1_epi8(0x0F));
}

// The place of each lane's highest set bit, for lanes below 2^31 that are a power of two
// or have no two neighbouring bits set: converted to a float, which rounds, in any
// rounding mode, within the same power of two. Lanes of 0 give -127.
inline __m128i HighestPlace(__m128i x) noexcept {
  const __m128i raised = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(x)), 23);
  return _mm_sub_epi32(raised, _mm_set1_epi32(127));
}

// floor(x / length) of lanes from 0 to 2 kChunk, by floats: (x + 1/2) / length lies at
// least 1 / (2 length) from a whole number, far beyond what the rounding of the sum and
// the product moves.
inline __m128i Quotient(__m128i x, __m128 inverse) noexcept {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(x), _mm_set1_ps(0.5f)), inverse));
}

// Chain for four whole words side by side, none of them all ones: the run each carries
// out then comes from its own last run alone, so that each word's carried run is the one
// before's. carry holds the run into the first word in its lowest lane, and gets the run
// out of the last; each word's head run's clips are added to quotients.
inline void ChainFour(__m128i bits, __m128i later, __m128 inverse, __m128i length, __m128i& carry,
                      __m128i& quotients) noexcept {
  // The lowest clear bit's place is the head run's length; the last run starts one
  // place above the highest of the later starts shifted down.
  const __m128i clear = _mm_xor_si128(bits, _mm_set1_epi32(-1));
  const __m128i lowest = _mm_and_si128(clear, _mm_sub_epi32(_mm_setzero_si128(), clear));
  // The lowest clear bit may be bit 31: its float is -2^31, whose place reads 31 + 256.
  const __m128i head = _mm_and_si128(HighestPlace(lowest), _mm_set1_epi32(0xFF));
  const __m128i tail = _mm_sub_epi32(_mm_set1_epi32(31), HighestPlace(_mm_srli_epi32(later, 1)));
  // Whole numbers below 2^16 on both sides: the 16-bit product is exact.
  const __m128i tailRun = _mm_sub_epi32(tail, _mm_mullo_epi16(Quotient(tail, inverse), length));
  // Carried only from a word whose last sample is set.
  const __m128i out = _mm_and_si128(tailRun, _mm_srai_epi32(bits, 31));
  const __m128i in = _mm_or_si128(_mm_slli_si128(out, 4), carry);
  quotients = _mm_add_epi32(quotients, Quotient(_mm_add_epi32(in, head), inverse));
  carry = _mm_srli_si128(out, 12);
}

// The run from bit 0 and the run carried out of one word of n (1 to kChunk) samples:
// the head run's clips go on from the carried run, which counts as one short of the
// length when it is longer (the length was lowered meanwhile); the run that reaches
// the last sample is carried, counted from its start or, when it is the head run
// throughout, from the carried run. The totals stay below 2 kChunk.
inline void Chain(uint32_t bits, uint32_t n, uint32_t length, int32_t& run,
                  int32_t& clips) noexcept {
  const uint32_t head = bits == ~0u ? 32u : static_cast<uint32_t>(__builtin_ctz(~bits));
  // The last sample at the top: the zeros below it stand for nothing.
  const uint32_t high = bits << (32u - n);
  const uint32_t tail = static_cast<uint32_t>(__builtin_clz(~high | 1u));
  const uint32_t carried = std::min(static_cast<uint32_t>(run), length - 1u) + head;
  const uint32_t q = (carried * kInverse.of[length]) >> 16;
  const uint32_t tailClips = (tail * kInverse.of[length]) >> 16;
  clips += static_cast<int32_t>(q);
  const uint32_t out = head >= n ? carried - q * length : tail - tailClips * length;
  run = static_cast<int32_t>(out & (0u - (high >> 31)));
}

// The exact clip count of n <= kChunk samples, one bit each (bits at n and above clear).
// Run lengths beyond a word and a negative carried run, which no meter makes, go run by
// run.
void CountBits(FusedBlock::Clips& c, uint32_t bits, int32_t n) noexcept {
  if (n <= 0) return;
  // An empty word, the commonest one, ends the run and no more.
  if (bits == 0) {
    c.run = 0;
    return;
  }
  if (c.maxCount > kChunk || c.run < 0) {
    CountRunByRun(c, bits, n);
    return;
  }
  const uint32_t length = static_cast<uint32_t>(std::max(c.maxCount, 1));
  c.clips += static_cast<int32_t>(InnerRunClips(bits, length));
  Chain(bits, static_cast<uint32_t>(n), length, c.run, c.clips);
}

// |x| in an SSE register. std::fabs becomes the x87's fabs in the 32-bit build, and the
// audio path runs no x87 instruction (see MaskedFloatScope::X87).
inline double Magnitude(double x) noexcept {
  return _mm_cvtsd_f64(_mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(x)));
}

// Whether a sample counts towards a clip: its magnitude reaches the level, or it is not
// a number at all (measured as full scale).
inline bool Over(double x, double level) noexcept {
  return (_mm_movemask_pd(_mm_cmpnlt_sd(_mm_set_sd(Magnitude(x)), _mm_set_sd(level))) & 1) != 0;
}

// Two samples' Over as all ones or 0 per 64-bit lane: "not less than" is true for NaN.
inline __m128d OverPair(__m128d v, __m128d level) noexcept {
  return _mm_cmpnlt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), level);
}

// Eight samples' Over as eight 16-bit lanes of all ones, the others 0.
inline __m128i OverLanes(const Eight& v, __m128d level) noexcept {
  // The low half of each 64-bit compare result, four samples to a register.
  const __m128 lo = _mm_shuffle_ps(_mm_castpd_ps(OverPair(v.a, level)),
                                   _mm_castpd_ps(OverPair(v.b, level)), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 hi = _mm_shuffle_ps(_mm_castpd_ps(OverPair(v.c, level)),
                                   _mm_castpd_ps(OverPair(v.d, level)), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm_packs_epi32(_mm_castps_si128(lo), _mm_castps_si128(hi));
}

// One bit per sample that counts towards a clip, read again from the input, which is
// still in the cache: sixteen samples packed down to one byte mask at a time.
template <typename Reader>
uint32_t OverBits(const typename Reader::Sample* from, int32_t n, double level) noexcept {
  const __m128d levels = _mm_set1_pd(level);
  uint32_t bits = 0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i lanes = _mm_packs_epi16(
        OverLanes(Reader::template Load<false, false>(from + i, nullptr, nullptr), levels),
        OverLanes(Reader::template Load<false, false>(from + i + 8, nullptr, nullptr), levels));
    bits |= static_cast<uint32_t>(_mm_movemask_epi8(lanes)) << i;
  }
  if (i + 8 <= n) {
    const __m128i lanes = _mm_packs_epi16(
        OverLanes(Reader::template Load<false, false>(from + i, nullptr, nullptr), levels),
        _mm_setzero_si128());
    bits |= static_cast<uint32_t>(_mm_movemask_epi8(lanes)) << i;
    i += 8;
  }
  for (; i < n && i < kChunk; ++i) {
    if (Over(Reader::Wide(from[i]), level)) bits |= 1u << i;
  }
  return bits;
}

inline double Lane0(__m128d a) noexcept { return _mm_cvtsd_f64(a); }
inline double Lane1(__m128d a) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }

// Counts the clips of n finite samples from in, when their largest square high says
// that one of them may have reached the clip level. Rounding keeps |x| >= level > 0 as
// x * x >= level * level; for a level of 0 or below the samples are always counted bit
// by bit.
template <typename Reader>
[[gnu::noinline]] void CountSuspects(const typename Reader::Sample* in, int32_t n,
                                     FusedBlock::Clips& c) noexcept {
  for (int32_t at = 0; at < n; at += kChunk) {
    const int32_t length = std::min(kChunk, n - at);
    CountBits(c, OverBits<Reader>(in + at, length, c.level), length);
  }
}

// Inline, as clean audio needs no more than the test.
template <typename Reader>
inline void CountClips(const typename Reader::Sample* in, int32_t n, __m128d high,
                       FusedBlock::Clips& c) noexcept {
  const double suspect = c.level > 0.0 ? c.level * c.level : -1.0;
  if (_mm_movemask_pd(_mm_cmpge_pd(high, _mm_set1_pd(suspect))) != 0) {
    CountSuspects<Reader>(in, n, c);
  } else {
    c.run = 0;
  }
}

// The square at or above which a sample's own square says it counts towards a clip, for
// clip bits taken from the squares the pass computes anyway. Rounding is monotonic, and
// for a level of ordinary size the squares of the level and of the double just below it
// lie more than one rounding step apart, so x * x >= level * level exactly when
// |x| >= level; a NaN's square is NaN, which "not less than" counts too. A level of 0 or
// below counts every sample. Returns false for a level too small or too large for that
// (its square would be subnormal or overflow): the samples are then compared one by one.
inline bool SquareThreshold(double level, double& threshold) noexcept {
  if (!(level > 0.0)) {
    threshold = -1.0;
    return true;
  }
  threshold = level * level;
  return level > 0x1p-500 && level < 0x1p500;
}

// The clips of n samples whose clip bits are in words, 32 to a word, the last word's
// bits at n and above clear; any is all the words ORed together. The whole words' inner
// clips are counted four words at a time, then each word's chain.
void CountWords(FusedBlock::Clips& c, const uint32_t* words, int32_t n, uint32_t any) noexcept {
  if (any == 0) {
    c.run = 0;
    return;
  }
  if (c.maxCount > kChunk || c.run < 0) {
    for (int32_t at = 0; at < n; at += kChunk)
      CountRunByRun(c, words[at / kChunk], std::min(kChunk, n - at));
    return;
  }
  const uint32_t length = static_cast<uint32_t>(std::max(c.maxCount, 1));
  const uint32_t comb = kComb.of[length];
  const int32_t whole = n / kChunk;
  const __m128i combs = _mm_set1_epi32(static_cast<int32_t>(comb));
  const __m128i combsBefore = _mm_set1_epi32(static_cast<int32_t>(comb << (length - 1u)));
  const __m128i lengths = _mm_set1_epi32(static_cast<int32_t>(length));
  const __m128 inverse = _mm_set1_ps(1.0f / static_cast<float>(length));
  // Byte counts, at most 8 a group and 8 groups of four words to a piece of kAvxPiece:
  // far from overflowing a byte before they are added up.
  __m128i ones = _mm_setzero_si128();
  __m128i quotients = _mm_setzero_si128();
  int32_t clips = c.clips;
  __m128i carry =
      _mm_cvtsi32_si128(static_cast<int32_t>(std::min(static_cast<uint32_t>(c.run), length - 1u)));
  int32_t w = 0;
  for (; w + 4 <= whole; w += 4) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + w));
    const __m128i later = LaterStarts(bits);
    ones = _mm_add_epi8(ones, ByteOnes(InnerClips(bits, later, length, combs, combsBefore)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_set1_epi32(-1))) == 0) {
      ChainFour(bits, later, inverse, lengths, carry, quotients);
    } else {
      // A word at full scale throughout carries a run that depends on the one before.
      int32_t run = _mm_cvtsi128_si32(carry);
      for (int32_t k = w; k < w + 4; ++k) Chain(words[k], kChunk, length, run, clips);
      carry = _mm_cvtsi32_si128(run);
    }
  }
  int32_t run = _mm_cvtsi128_si32(carry);
  for (; w < whole; ++w) {
    clips += static_cast<int32_t>(InnerRunClips(words[w], length));
    Chain(words[w], kChunk, length, run, clips);
  }
  if (whole * kChunk < n) {
    const uint32_t bits = words[whole];
    clips += static_cast<int32_t>(InnerRunClips(bits, length));
    Chain(bits, static_cast<uint32_t>(n - whole * kChunk), length, run, clips);
  }
  const __m128i sums = _mm_add_epi32(_mm_sad_epu8(ones, _mm_setzero_si128()), quotients);
  // The byte sums sit in lanes 0 and 2, the quotients in all four.
  const __m128i pairs = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  clips +=
      _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
  c.run = run;
  c.clips = clips;
}

// Samples per piece of a quick pass whose clip bits are gathered before they are counted.
constexpr int32_t kPiece = 256;

// The AVX loop's pieces are longer, as each call of it costs a little. Pieces shorter
// than kAvxFrom take the SSE2 loop even where AVX runs: calling the 256-bit loop and
// adding up its lanes costs more than it saves on a few dozen samples.
constexpr int32_t kAvxPiece = 1024;
constexpr int32_t kAvxFrom = 96;

// Samples [begin, end) one at a time: copied, their squares' largest kept in high and
// their sum added to sum. Returns their clip bits against level from bit 0 when kBits
// (fewer than kChunk samples then), else 0.
template <typename Reader, bool kCopy, bool kKeep, bool kBits>
[[gnu::always_inline]] inline uint32_t ScalarSquares(const typename Reader::Sample* in,
                                                     typename Reader::Sample* out,
                                                     typename Reader::Sample* keep, int32_t begin,
                                                     int32_t end, double level, __m128d& high,
                                                     __m128d& sum) noexcept {
  double rangeHigh = 0.0, rangeSum = 0.0;
  uint32_t bits = 0;
  for (int32_t i = begin; i < end; ++i) {
    const double x = Reader::Wide(in[i]);
    // A byte copy: a NaN must not pass through a floating-point register.
    if (kCopy) std::memcpy(out + i, in + i, sizeof in[i]);
    if (kKeep) std::memcpy(keep + i, in + i, sizeof in[i]);
    const double q = x * x;
    rangeHigh = std::max(rangeHigh, q);
    rangeSum += q;
    if (kBits && Over(x, level)) bits |= 1u << (i - begin);
  }
  high = _mm_max_pd(high, _mm_set_sd(rangeHigh));
  sum = _mm_add_sd(sum, _mm_set_sd(rangeSum));
  return bits;
}

// Fewer than kChunk samples, clips counted: the few before the first aligned store of
// the AVX loop and after the last group of eight.
template <typename Reader, bool kCopy, bool kKeep>
void ScalarRange(const typename Reader::Sample* in, typename Reader::Sample* out,
                 typename Reader::Sample* keep, int32_t begin, int32_t end, __m128d& high,
                 __m128d& sum, FusedBlock::Clips& c) noexcept {
  if (begin >= end) return;
  uint32_t bits =
      ScalarSquares<Reader, kCopy, kKeep, true>(in, out, keep, begin, end, c.level, high, sum);
  CountWords(c, &bits, end - begin, bits);
}

// Samples to take one at a time before the AVX loop's stores (or, measuring only, its
// loads) fall on 32-byte boundaries: a 32-byte access that straddles two cache lines
// costs two. 0 when the pointer cannot be aligned by whole samples, and for 16- and
// 8-bit samples, whose few stores gain less than up to 31 samples one at a time cost.
template <typename Reader, bool kCopy, bool kKeep>
int32_t AlignmentHead(const typename Reader::Sample* in, typename Reader::Sample* out,
                      typename Reader::Sample* keep) noexcept {
  if (sizeof(typename Reader::Sample) < 4) return 0;
  const void* stream = kCopy   ? static_cast<const void*>(out)
                       : kKeep ? static_cast<const void*>(keep)
                               : static_cast<const void*>(in);
  const uintptr_t width = sizeof(typename Reader::Sample);
  const uintptr_t bytes = (32 - (reinterpret_cast<uintptr_t>(stream) & 31)) & 31;
  return bytes % width == 0 ? static_cast<int32_t>(bytes / width) : 0;
}

// Eight samples' squares, returned, with their largest kept in high and their sum added
// to sum.
[[gnu::always_inline]] inline Eight SquareEight(const Eight& v, __m128d& high,
                                                __m128d& sum) noexcept {
  const Eight q{_mm_mul_pd(v.a, v.a), _mm_mul_pd(v.b, v.b), _mm_mul_pd(v.c, v.c),
                _mm_mul_pd(v.d, v.d)};
  high = _mm_max_pd(high, _mm_max_pd(_mm_max_pd(q.a, q.b), _mm_max_pd(q.c, q.d)));
  sum = _mm_add_pd(sum, _mm_add_pd(_mm_add_pd(q.a, q.b), _mm_add_pd(q.c, q.d)));
  return q;
}

// Stretches shorter than this take ShortPass: a block of a few dozen samples costs
// more in a piece loop's set-up and clip-bit bookkeeping than in its samples.
constexpr int32_t kShortBelow = kAvxFrom + 8;

// QuickPass for a short stretch: the squares only, eight samples a step, and the clip
// bits afterwards, read again from the input, only when the largest square says that a
// sample may have reached the level (CountClips): clean audio pays nothing for them.
// Returns false, with c untouched, when the sum is not finite.
template <typename Reader, bool kCopy, bool kKeep>
bool ShortPass(const typename Reader::Sample* in, typename Reader::Sample* out,
               typename Reader::Sample* keep, int32_t count, double scale, FusedBlock::Clips& c,
               FusedBlock::Sums& sums) noexcept {
  __m128d high = _mm_setzero_pd();
  __m128d sum = _mm_setzero_pd();
  const int32_t whole = count & ~7;
  for (int32_t at = 0; at < whole; at += 8) {
    SquareEight(Reader::template Load<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                                    kKeep ? keep + at : nullptr),
                high, sum);
  }
  if (whole < count) {
    ScalarSquares<Reader, kCopy, kKeep, false>(in, out, keep, whole, count, 0.0, high, sum);
  }
  const double total = Lane0(sum) + Lane1(sum);
  // Not finite: the caller measures again the exact way, clips included.
  if (!(total - total == 0.0)) return false;
  CountClips<Reader>(in, count, high, c);
  const double scale2 = scale * scale;
  sums.max = std::max(Lane0(high), Lane1(high)) * scale2;
  sums.sum = total * scale2;
  return true;
}

// The quick way over a whole stretch, for finite samples: the largest square and the
// sum of the squares of the unscaled samples, both scaled once at the end. Squaring
// before scaling changes the last bits only, and never the order of two squares.
// Returns false when the sum is not finite (a NaN, an infinity, a sample so large that
// its unscaled square overflows): the stretch is then measured again the exact way.
//
// Per pair of samples: one load, the stores, one mul, one max, one add and one compare
// for the clip bits, with no branch; a long piece goes to the AVX loop, which does the
// same four samples at a time. Each piece's clip bits are counted after it, and only
// when one is set.
template <typename Reader, bool kCopy, bool kKeep>
bool QuickPass(const typename Reader::Sample* in, typename Reader::Sample* out,
               typename Reader::Sample* keep, int32_t count, double scale, FusedBlock::Clips& c,
               FusedBlock::Sums& sums) noexcept {
  __m128d high = _mm_setzero_pd();
  // One accumulator: a chain of one add per eight samples does not hold the loop back,
  // and a second one would not fit the 32-bit build's registers.
  __m128d sum = _mm_setzero_pd();
  double threshold = 0.0;
  const bool bitsFromSquares = SquareThreshold(c.level, threshold);
  const __m128d t = _mm_set1_pd(threshold);
  // Long enough that what the head of at most 7 samples leaves is worth the AVX loop.
  const bool avx =
      gKernel.load(std::memory_order_relaxed) != FusedBlock::Kernel::kSse2 && count >= kAvxFrom + 8;
  const int32_t head = avx ? AlignmentHead<Reader, kCopy, kKeep>(in, out, keep) : 0;
  ScalarRange<Reader, kCopy, kKeep>(in, out, keep, 0, head, high, sum, c);
  const int32_t whole = head + ((count - head) & ~7);
  const int32_t length = avx ? kAvxPiece : kPiece;
  for (int32_t start = head; start < whole; start += length) {
    const int32_t stop = std::min(whole, start + length);
    // One byte of clip bits per eight samples, read back as words of 32.
    alignas(4) unsigned char bytes[kAvxPiece / 8 + 4];
    uint32_t words[kAvxPiece / kChunk];
    uint32_t any = 0;
    __m128d pieceHigh = _mm_setzero_pd();
    if (avx && stop - start >= kAvxFrom) {
      const FusedBlock::Kernel kernel = gKernel.load(std::memory_order_relaxed);
      const FusedBlockAvx::Piece piece =
          kernel == FusedBlock::Kernel::kAvx512
              ? FusedBlockAvx512::Measure(Reader::kKind, in + start, kCopy ? out + start : nullptr,
                                          kKeep ? keep + start : nullptr, stop - start, threshold,
                                          c.level, words)
          : Reader::kKind != SampleKind::kFloat64 && kernel == FusedBlock::Kernel::kAvx2
              ? FusedBlockAvx2::Measure(Reader::kKind, in + start, kCopy ? out + start : nullptr,
                                        kKeep ? keep + start : nullptr, stop - start, c.level,
                                        words)
              : FusedBlockAvx::Measure(Reader::kKind, in + start, kCopy ? out + start : nullptr,
                                       kKeep ? keep + start : nullptr, stop - start, threshold,
                                       words);
      pieceHigh = _mm_set_sd(piece.max);
      sum = _mm_add_sd(sum, _mm_set_sd(piece.sum));
      any = piece.over;
    } else {
      for (int32_t at = start; at < stop; at += 8) {
        const Eight q =
            SquareEight(Reader::template Load<kCopy, kKeep>(in + at, kCopy ? out + at : nullptr,
                                                            kKeep ? keep + at : nullptr),
                        pieceHigh, sum);
        const int bits = _mm_movemask_pd(_mm_cmpnlt_pd(q.a, t)) |
                         _mm_movemask_pd(_mm_cmpnlt_pd(q.b, t)) << 2 |
                         _mm_movemask_pd(_mm_cmpnlt_pd(q.c, t)) << 4 |
                         _mm_movemask_pd(_mm_cmpnlt_pd(q.d, t)) << 6;
        bytes[(at - start) / 8] = static_cast<unsigned char>(bits);
        any |= static_cast<uint32_t>(bits);
      }
      if (any != 0) {
        const int32_t filled = (stop - start) / 8;
        std::memset(bytes + filled, 0, 4);
        std::memcpy(words, bytes, static_cast<size_t>(filled + 3) / 4 * 4);
      }
    }
    high = _mm_max_pd(high, pieceHigh);
    if (bitsFromSquares) {
      CountWords(c, words, stop - start, any);
    } else {
      CountClips<Reader>(in + start, stop - start, pieceHigh, c);
    }
  }
  ScalarRange<Reader, kCopy, kKeep>(in, out, keep, whole, count, high, sum, c);

  // Checked once both lanes are added up: lanes that are finite on their own can
  // overflow together.
  const double total = Lane0(sum) + Lane1(sum);
  // x - x is 0 exactly when x is neither NaN nor infinite.
  if (!(total - total == 0.0)) return false;
  const double scale2 = scale * scale;
  sums.max = std::max(Lane0(high), Lane1(high)) * scale2;
  sums.sum = total * scale2;
  return true;
}

// The exact way, sample square by sample square, for a stretch that holds a sample the
// quick way cannot measure. A NaN or infinite sample is measured as a full-scale one,
// and counts towards a clip. The squares are scaled before they are summed, and where
// the largest finite sample would make them overflow, they are taken of the scaled
// samples divided by 2^shift (sums.shift), so that no finite sample makes the stretch
// unmeasurable.
template <typename Reader, bool kCopy, bool kKeep>
void ExactPass(const typename Reader::Sample* in, typename Reader::Sample* out,
               typename Reader::Sample* keep, int32_t count, double scale, FusedBlock::Clips& c,
               FusedBlock::Sums& sums) noexcept {
  double largest = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double a = Magnitude(Reader::Wide(in[i]));
    if (a - a == 0.0 && a > largest) largest = a;
  }
  const int shift = PowerOfTwo::ShiftFor(largest * scale);
  // Two factors, so that each stays a normal number for shifts up to 1024; with no shift
  // both are 1 and the squares are those of the scaled samples exactly.
  const __m128d downA = _mm_set1_pd(PowerOfTwo::Of(-(shift / 2)));
  const __m128d downB = _mm_set1_pd(PowerOfTwo::Of(-(shift - shift / 2)));
  const double fullSquare = PowerOfTwo::Times(1.0, -2 * shift);
  const __m128d full = _mm_set1_pd(fullSquare);
  const __m128d s = _mm_set1_pd(scale);
  const __m128d level = _mm_set1_pd(c.level);
  const __m128d zero = _mm_setzero_pd();
  __m128d peak = zero, exact0 = zero, exact1 = zero;
  double exactMax = 0.0;
  double exactSum = 0.0;

  // The square of a pair, or the full-scale square for a sample that is not finite
  // (x - x is 0 exactly when x is neither NaN nor infinite).
  const auto square = [&](__m128d x) noexcept {
    const __m128d y = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(x, s), downA), downB);
    const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(x, x), zero);
    return _mm_or_pd(_mm_and_pd(finite, _mm_mul_pd(y, y)), _mm_andnot_pd(finite, full));
  };

  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kChunk);
    const int32_t whole = n & ~7;
    const typename Reader::Sample* from = in + done;
    __m128d flagged = zero;
    for (int32_t g = 0; g < whole; g += 8) {
      const Eight v = Reader::template Load<kCopy, kKeep>(
          from + g, kCopy ? out + done + g : nullptr, kKeep ? keep + done + g : nullptr);
      const __m128d over = _mm_or_pd(_mm_or_pd(OverPair(v.a, level), OverPair(v.b, level)),
                                     _mm_or_pd(OverPair(v.c, level), OverPair(v.d, level)));
      const __m128d qa = square(v.a);
      const __m128d qb = square(v.b);
      const __m128d qc = square(v.c);
      const __m128d qd = square(v.d);
      peak = _mm_max_pd(peak, _mm_max_pd(_mm_max_pd(qa, qb), _mm_max_pd(qc, qd)));
      exact0 = _mm_add_pd(exact0, _mm_add_pd(qa, qb));
      exact1 = _mm_add_pd(exact1, _mm_add_pd(qc, qd));
      flagged = _mm_or_pd(flagged, over);
    }
    bool tailFlagged = false;
    for (int32_t i = whole; i < n; ++i) {
      const double x = Reader::Wide(from[i]);
      if (kCopy) std::memcpy(out + done + i, from + i, sizeof from[i]);
      if (kKeep) std::memcpy(keep + done + i, from + i, sizeof from[i]);
      const double q = _mm_cvtsd_f64(square(_mm_set_sd(x)));
      if (q > exactMax) exactMax = q;
      exactSum += q;
      tailFlagged |= Over(x, c.level);
    }
    if (_mm_movemask_pd(flagged) != 0 || tailFlagged) {
      CountBits(c, OverBits<Reader>(from, n, c.level), n);
    } else {
      c.run = 0;
    }
    done += n;
  }

  const __m128d squares = _mm_add_pd(exact0, exact1);
  sums.max = std::max(std::max(Lane0(peak), Lane1(peak)), exactMax);
  sums.sum = Lane0(squares) + Lane1(squares) + exactSum;
  sums.shift = shift;
}

// The pass over one stretch. kCopy: copy the samples' bytes to out; kKeep: to keep as
// well. The clip state is worked on in a local copy, which no store to the output can
// alias, and handed back once. Pass and ConvertAs only pick the loop and are folded into
// Convert: a call of each costs about as much as a short block's samples.
template <typename Reader, bool kCopy, bool kKeep>
[[gnu::always_inline]] inline FusedBlock::Sums Pass(const typename Reader::Sample* in,
                                                    typename Reader::Sample* out,
                                                    typename Reader::Sample* keep, int32_t count,
                                                    double scale,
                                                    FusedBlock::Clips& clips) noexcept {
  FusedBlock::Sums sums{0.0, 0.0, 0};
  if (count <= 0) return sums;
  // A short stretch works on the caller's record itself, which ShortPass leaves as it
  // was when it fails: a copy of a record the caller has just stored field by field is
  // one wide load that the processor cannot forward from those stores and waits for, a
  // dozen cycles and more, which is felt in a block of 16.
  if (count < kShortBelow) {
    if (ShortPass<Reader, kCopy, kKeep>(in, out, keep, count, scale, clips, sums)) return sums;
  } else {
    FusedBlock::Clips c = clips;
    if (QuickPass<Reader, kCopy, kKeep>(in, out, keep, count, scale, c, sums)) {
      clips = c;
      return sums;
    }
  }
  // Rare: start again from the clip state carried in; the copies are written again, to
  // the same bytes.
  FusedBlock::Clips c = clips;
  ExactPass<Reader, kCopy, kKeep>(in, out, keep, count, scale, c, sums);
  clips = c;
  return sums;
}

template <typename Reader>
[[gnu::always_inline]] inline FusedBlock::Sums ConvertAs(const void* in, void* out, void* keep,
                                                         int32_t count, double scale,
                                                         FusedBlock::Clips& clips) noexcept {
  using Sample = typename Reader::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  Sample* kept = static_cast<Sample*>(keep);
  if (to == nullptr) {
    if (kept == nullptr)
      return Pass<Reader, false, false>(from, nullptr, nullptr, count, scale, clips);
    return Pass<Reader, false, true>(from, nullptr, kept, count, scale, clips);
  }
  if (kept == nullptr) return Pass<Reader, true, false>(from, to, nullptr, count, scale, clips);
  return Pass<Reader, true, true>(from, to, kept, count, scale, clips);
}

template <typename Reader>
void WidenAs(const void* in, double* wide, int32_t count) noexcept {
  const auto* from = static_cast<const typename Reader::Sample*>(in);
  for (int32_t i = 0; i < count; ++i) wide[i] = Reader::Wide(from[i]);
}

}  // namespace

FusedBlock::Sums FusedBlock::Convert(SampleKind kind, const void* in, void* out, void* keep,
                                     int32_t count, double scale, Clips& clips) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      return ConvertAs<Float64In>(in, out, keep, count, scale, clips);
    case SampleKind::kFloat32:
      return ConvertAs<Float32In>(in, out, keep, count, scale, clips);
    case SampleKind::kInt32:
      return ConvertAs<Int32In>(in, out, keep, count, scale, clips);
    case SampleKind::kInt16:
    case SampleKind::kUInt8:
      return IntegerBlock::Convert(kind, in, out, keep, count, scale, clips,
                                   UsesAvx2(gKernel.load(std::memory_order_relaxed)));
    case SampleKind::kNone:
      break;
  }
  return Sums{0.0, 0.0, 0};
}

FusedBlock::Sums FusedBlock::Measure(const double* wide, int32_t count, double scale,
                                     Clips& clips) noexcept {
  return ConvertAs<Float64In>(wide, nullptr, nullptr, count, scale, clips);
}

FusedBlock::Kernel FusedBlock::kernel() noexcept { return gKernel.load(std::memory_order_relaxed); }

bool FusedBlock::SelectKernel(Kernel kernel) noexcept {
  if (kernel == Kernel::kAvx && !FusedBlockAvx::Available()) return false;
  if (kernel == Kernel::kAvx2 && !FusedBlockAvx2::Available()) return false;
  if (kernel == Kernel::kAvx512 && !FusedBlockAvx512::Available()) return false;
  gKernel.store(kernel, std::memory_order_relaxed);
  return true;
}

void FusedBlock::CountRuns(Clips& clips, uint32_t bits, int32_t n) noexcept {
  CountBits(clips, bits, n);
}

void FusedBlock::Widen(SampleKind kind, const void* in, double* wide, int32_t count) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      WidenAs<Float64In>(in, wide, count);
      break;
    case SampleKind::kFloat32:
      WidenAs<Float32In>(in, wide, count);
      break;
    case SampleKind::kInt32:
      WidenAs<Int32In>(in, wide, count);
      break;
    case SampleKind::kInt16:
      WidenAs<Int16In>(in, wide, count);
      break;
    case SampleKind::kUInt8:
      WidenAs<UInt8In>(in, wide, count);
      break;
    case SampleKind::kNone:
      break;
  }
}

}  // namespace quelmar
