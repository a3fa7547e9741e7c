#include "measure/FusedBlock.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#if !defined(__SSE2__)
#error "the audio path is written for SSE2 (the 32-bit build uses -msse2 -mfpmath=sse)"
#endif

namespace quelmar {

namespace {

// Samples per clip check: one bit each in a 32-bit word.
constexpr int32_t kChunk = 32;

// Eight samples as four pairs of doubles, named rather than indexed so that the
// compiler keeps them in registers.
struct Eight {
  __m128d a, b, c, d;
};

// Each reader loads eight samples, copies their bytes to the output when asked, and
// hands them on as four pairs of doubles; Wide converts one sample for the tail.
struct Float64In {
  using Sample = double;
  static double Wide(Sample s) noexcept { return s; }
  template <bool kCopy>
  static Eight Load(const Sample* in, Sample* out) noexcept {
    const Eight v{_mm_loadu_pd(in), _mm_loadu_pd(in + 2), _mm_loadu_pd(in + 4),
                  _mm_loadu_pd(in + 6)};
    if (kCopy) {
      _mm_storeu_pd(out, v.a);
      _mm_storeu_pd(out + 2, v.b);
      _mm_storeu_pd(out + 4, v.c);
      _mm_storeu_pd(out + 6, v.d);
    }
    return v;
  }
};

struct Float32In {
  using Sample = float;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy>
  static Eight Load(const Sample* in, Sample* out) noexcept {
    // Integer moves for the copy: the bytes go out exactly as they came, NaNs too.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    if (kCopy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
    }
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    return Eight{_mm_cvtps_pd(fa), _mm_cvtps_pd(_mm_movehl_ps(fa, fa)), _mm_cvtps_pd(fb),
                 _mm_cvtps_pd(_mm_movehl_ps(fb, fb))};
  }
};

// Two times four 32-bit integers as four pairs of doubles.
inline Eight WidenInt32(__m128i lo, __m128i hi) noexcept {
  return Eight{_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 2, 3, 2))),
               _mm_cvtepi32_pd(hi), _mm_cvtepi32_pd(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 2, 3, 2)))};
}

struct Int32In {
  using Sample = int32_t;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy>
  static Eight Load(const Sample* in, Sample* out) noexcept {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    if (kCopy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), b);
    }
    return WidenInt32(a, b);
  }
};

struct Int16In {
  using Sample = int16_t;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy>
  static Eight Load(const Sample* in, Sample* out) noexcept {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    // Each sample into the high half of a 32-bit lane, then shifted down with its sign.
    return WidenInt32(_mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16),
                      _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16));
  }
};

struct UInt8In {
  using Sample = uint8_t;
  static double Wide(Sample s) noexcept { return static_cast<double>(s); }
  template <bool kCopy>
  static Eight Load(const Sample* in, Sample* out) noexcept {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    if (kCopy) _mm_storel_epi64(reinterpret_cast<__m128i*>(out), a);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(a, zero);
    return WidenInt32(_mm_unpacklo_epi16(words, zero), _mm_unpackhi_epi16(words, zero));
  }
};

// One run of len samples at or above full scale, continuing the run carried in.
inline void AddRun(FusedBlock::Clips& c, int32_t len) noexcept {
  int32_t run = c.run;
  // The first sample of the run finishes a clip at once when the carried run is one
  // short of the length, or longer than a length that was lowered meanwhile.
  if (run + 1 >= c.maxCount) {
    ++c.clips;
    run = 0;
    --len;
  }
  if (c.maxCount <= 1) {
    c.clips += len;
    run = 0;
  } else {
    const int64_t total = static_cast<int64_t>(run) + len;
    if (total < c.maxCount) {
      run = static_cast<int32_t>(total);
    } else {
      c.clips += static_cast<int32_t>(total / c.maxCount);
      run = static_cast<int32_t>(total % c.maxCount);
    }
  }
  c.run = run;
}

// The exact clip count of up to kChunk doubles: one bit per sample, then one step per
// run of set or clear bits rather than one per sample.
void CountRuns(const double* values, int32_t n, FusedBlock::Clips& c) noexcept {
  const __m128d fs = _mm_set1_pd(c.fullScale);
  uint32_t bits = 0;
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const int mask = _mm_movemask_pd(_mm_cmpge_pd(_mm_loadu_pd(values + i), fs));
    bits |= static_cast<uint32_t>(mask) << i;
  }
  if (i < n && values[i] >= c.fullScale) bits |= 1u << i;

  int32_t pos = 0;
  while (pos < n) {
    const uint32_t rest = bits >> pos;
    if ((rest & 1u) != 0) {
      const uint32_t clear = ~rest;
      const int32_t ones = clear == 0 ? kChunk - pos : __builtin_ctz(clear);
      const int32_t len = std::min(ones, n - pos);
      AddRun(c, len);
      pos += len;
    } else {
      pos += rest == 0 ? n - pos : __builtin_ctz(rest);
      c.run = 0;
    }
  }
}

inline double Square(double x, double scale) noexcept {
  const double y = x * scale;
  return y * y;
}

inline double Lane0(__m128d a) noexcept { return _mm_cvtsd_f64(a); }
inline double Lane1(__m128d a) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }

inline __m128d Max4(const Eight& v) noexcept {
  return _mm_max_pd(_mm_max_pd(v.a, v.b), _mm_max_pd(v.c, v.d));
}
inline __m128d Min4(const Eight& v) noexcept {
  return _mm_min_pd(_mm_min_pd(v.a, v.b), _mm_min_pd(v.c, v.d));
}

// Where a chunk's doubles can be read back for the exact clip count: the conversion
// buffer when they were written there, the input when it is doubles, else a local copy.
template <typename Reader, bool kWiden>
const double* ChunkValues(const typename Reader::Sample* in, double* wide, int32_t n,
                          double (&local)[kChunk]) noexcept {
  if constexpr (kWiden) {
    (void)in;
    (void)local;
    (void)n;
    return wide;
  } else if constexpr (sizeof(typename Reader::Sample) == sizeof(double)) {
    (void)wide;
    (void)local;
    (void)n;
    return reinterpret_cast<const double*>(in);
  } else {
    (void)wide;
    for (int32_t i = 0; i < n; ++i) local[i] = Reader::Wide(in[i]);
    return local;
  }
}

// The pass over one stretch, chunk by chunk. kCopy: copy the raw samples to out;
// kWiden: write the doubles to wide.
//
// A chunk of finite samples takes the quick way: the largest and smallest sample and the
// sum of the unscaled squares, which is scaled once at the end. The largest square is
// the square of the largest magnitude (squaring after scaling never reorders two
// magnitudes), and the largest sample tells whether any sample reached full scale.
// A chunk whose sum turns out not finite (a NaN, an infinity, a sample so large that
// its unscaled square overflows) is measured again the exact way, sample square by
// sample square, and so is the rest of the stretch.
template <typename Reader, bool kCopy, bool kWiden>
FusedBlock::Sums Pass(const typename Reader::Sample* in, typename Reader::Sample* out,
                      double* wide, int32_t count, double scale,
                      FusedBlock::Clips& clips) noexcept {
  const double fullScale = clips.fullScale;
  const __m128d s = _mm_set1_pd(scale);
  const __m128d fs = _mm_set1_pd(fullScale);
  const __m128d zero = _mm_setzero_pd();
  const double inf = __builtin_inf();
  __m128d high = _mm_set1_pd(-inf), low = _mm_set1_pd(inf);  // over the quick chunks
  __m128d sum0 = zero, sum1 = zero;                          // unscaled squares
  bool quickSeen = false;
  bool exact = false;
  __m128d peak = zero, exact0 = zero, exact1 = zero;  // scaled squares, exact chunks
  double exactMax = 0.0;
  double exactSum = 0.0;
  double local[kChunk];

  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kChunk);
    const int32_t whole = n & ~7;
    const typename Reader::Sample* from = in + done;
    double* to = kWiden ? wide + done : nullptr;

    if (!exact) {
      const __m128d before0 = sum0, before1 = sum1;
      __m128d chunkHigh = _mm_set1_pd(-inf), chunkLow = _mm_set1_pd(inf);
      for (int32_t g = 0; g < whole; g += 8) {
        const Eight v = Reader::template Load<kCopy>(from + g, kCopy ? out + done + g : nullptr);
        if (kWiden) {
          _mm_storeu_pd(to + g, v.a);
          _mm_storeu_pd(to + g + 2, v.b);
          _mm_storeu_pd(to + g + 4, v.c);
          _mm_storeu_pd(to + g + 6, v.d);
        }
        chunkHigh = _mm_max_pd(chunkHigh, Max4(v));
        chunkLow = _mm_min_pd(chunkLow, Min4(v));
        sum0 = _mm_add_pd(sum0, _mm_add_pd(_mm_mul_pd(v.a, v.a), _mm_mul_pd(v.b, v.b)));
        sum1 = _mm_add_pd(sum1, _mm_add_pd(_mm_mul_pd(v.c, v.c), _mm_mul_pd(v.d, v.d)));
      }
      double tailHigh = -inf, tailLow = inf, tailSum = 0.0;
      for (int32_t i = whole; i < n; ++i) {
        const double x = Reader::Wide(from[i]);
        // A byte copy: a NaN must not pass through a floating-point register.
        if (kCopy) std::memcpy(out + done + i, from + i, sizeof from[i]);
        if (kWiden) to[i] = x;
        tailHigh = std::max(tailHigh, x);
        tailLow = std::min(tailLow, x);
        tailSum += x * x;
      }
      sum0 = _mm_add_sd(sum0, _mm_set_sd(tailSum));
      // x - x is NaN exactly when x is NaN or infinite.
      const __m128d total = _mm_add_pd(sum0, sum1);
      if (_mm_movemask_pd(_mm_cmpunord_pd(total, _mm_sub_pd(total, total))) == 0) {
        chunkHigh = _mm_max_pd(chunkHigh, _mm_set1_pd(tailHigh));
        chunkLow = _mm_min_pd(chunkLow, _mm_set1_pd(tailLow));
        high = _mm_max_pd(high, chunkHigh);
        low = _mm_min_pd(low, chunkLow);
        quickSeen = true;
        // Clean audio takes this branch once per chunk, clipped audio one step per run.
        if (_mm_movemask_pd(_mm_cmpge_pd(chunkHigh, fs)) != 0) {
          CountRuns(ChunkValues<Reader, kWiden>(from, to, n, local), n, clips);
        } else {
          clips.run = 0;
        }
        done += n;
        continue;
      }
      sum0 = before0;
      sum1 = before1;
      exact = true;  // the copy and the doubles are written again, to the same values
    }

    __m128d flagged = zero;
    for (int32_t g = 0; g < whole; g += 8) {
      const Eight v = Reader::template Load<kCopy>(from + g, kCopy ? out + done + g : nullptr);
      if (kWiden) {
        _mm_storeu_pd(to + g, v.a);
        _mm_storeu_pd(to + g + 2, v.b);
        _mm_storeu_pd(to + g + 4, v.c);
        _mm_storeu_pd(to + g + 6, v.d);
      }
      const __m128d over = _mm_or_pd(_mm_or_pd(_mm_cmpge_pd(v.a, fs), _mm_cmpge_pd(v.b, fs)),
                                     _mm_or_pd(_mm_cmpge_pd(v.c, fs), _mm_cmpge_pd(v.d, fs)));
      const __m128d ya = _mm_mul_pd(v.a, s);
      const __m128d yb = _mm_mul_pd(v.b, s);
      const __m128d yc = _mm_mul_pd(v.c, s);
      const __m128d yd = _mm_mul_pd(v.d, s);
      const __m128d qa = _mm_mul_pd(ya, ya);
      const __m128d qb = _mm_mul_pd(yb, yb);
      const __m128d qc = _mm_mul_pd(yc, yc);
      const __m128d qd = _mm_mul_pd(yd, yd);
      // max(q, 0) is 0 for a NaN q: NaNs are passed over, as MaxOf passes over them.
      const __m128d top = _mm_max_pd(_mm_max_pd(qa, _mm_max_pd(qb, zero)),
                                     _mm_max_pd(qc, _mm_max_pd(qd, zero)));
      peak = _mm_max_pd(top, peak);
      exact0 = _mm_add_pd(exact0, _mm_add_pd(qa, qb));
      exact1 = _mm_add_pd(exact1, _mm_add_pd(qc, qd));
      flagged = _mm_or_pd(flagged, over);
    }
    bool tailFlagged = false;
    for (int32_t i = whole; i < n; ++i) {
      const double x = Reader::Wide(from[i]);
      if (kCopy) std::memcpy(out + done + i, from + i, sizeof from[i]);
      if (kWiden) to[i] = x;
      const double q = Square(x, scale);
      if (q > exactMax) exactMax = q;
      exactSum += q;
      tailFlagged |= x >= fullScale;
    }
    if (_mm_movemask_pd(flagged) != 0 || tailFlagged) {
      CountRuns(ChunkValues<Reader, kWiden>(from, to, n, local), n, clips);
    } else {
      clips.run = 0;
    }
    done += n;
  }

  FusedBlock::Sums sums{0.0, 0.0, 0.0};
  if (count > 0) sums.first = Reader::Wide(in[0]);
  if (quickSeen) {
    const double magnitude = std::max(std::max(Lane0(high), Lane1(high)),
                                      -std::min(Lane0(low), Lane1(low)));
    const __m128d squares = _mm_add_pd(sum0, sum1);
    sums.max = Square(magnitude, scale);
    sums.sum = (Lane0(squares) + Lane1(squares)) * (scale * scale);
  }
  if (exact) {
    const __m128d squares = _mm_add_pd(exact0, exact1);
    sums.max = std::max(sums.max, std::max(std::max(Lane0(peak), Lane1(peak)), exactMax));
    sums.sum += Lane0(squares) + Lane1(squares) + exactSum;
  }
  return sums;
}

template <typename Reader>
FusedBlock::Sums ConvertAs(const void* in, void* out, double* wide, int32_t count, double scale,
                           FusedBlock::Clips& clips) noexcept {
  using Sample = typename Reader::Sample;
  const Sample* from = static_cast<const Sample*>(in);
  Sample* to = static_cast<Sample*>(out);
  if (to == nullptr) {
    if (wide == nullptr) return Pass<Reader, false, false>(from, nullptr, nullptr, count, scale, clips);
    return Pass<Reader, false, true>(from, nullptr, wide, count, scale, clips);
  }
  if (wide == nullptr) return Pass<Reader, true, false>(from, to, nullptr, count, scale, clips);
  return Pass<Reader, true, true>(from, to, wide, count, scale, clips);
}

template <typename Reader>
void WidenAs(const void* in, double* wide, int32_t count) noexcept {
  const auto* from = static_cast<const typename Reader::Sample*>(in);
  for (int32_t i = 0; i < count; ++i) wide[i] = Reader::Wide(from[i]);
}

}  // namespace

FusedBlock::Sums FusedBlock::Convert(SampleKind kind, const void* in, void* out, double* wide,
                                     int32_t count, double scale, Clips& clips) noexcept {
  switch (kind) {
    case SampleKind::kFloat64: return ConvertAs<Float64In>(in, out, wide, count, scale, clips);
    case SampleKind::kFloat32: return ConvertAs<Float32In>(in, out, wide, count, scale, clips);
    case SampleKind::kInt32: return ConvertAs<Int32In>(in, out, wide, count, scale, clips);
    case SampleKind::kInt16: return ConvertAs<Int16In>(in, out, wide, count, scale, clips);
    case SampleKind::kUInt8: return ConvertAs<UInt8In>(in, out, wide, count, scale, clips);
    case SampleKind::kNone: break;
  }
  return Sums{0.0, 0.0, 0.0};
}

FusedBlock::Sums FusedBlock::Measure(const double* wide, int32_t count, double scale,
                                     Clips& clips) noexcept {
  return ConvertAs<Float64In>(wide, nullptr, nullptr, count, scale, clips);
}

void FusedBlock::Widen(SampleKind kind, const void* in, double* wide, int32_t count) noexcept {
  switch (kind) {
    case SampleKind::kFloat64: WidenAs<Float64In>(in, wide, count); break;
    case SampleKind::kFloat32: WidenAs<Float32In>(in, wide, count); break;
    case SampleKind::kInt32: WidenAs<Int32In>(in, wide, count); break;
    case SampleKind::kInt16: WidenAs<Int16In>(in, wide, count); break;
    case SampleKind::kUInt8: WidenAs<UInt8In>(in, wide, count); break;
    case SampleKind::kNone: break;
  }
}

}  // namespace quelmar
