#include "analyzer/SampleSplit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace analyzer {

namespace {

// A channel's largest magnitude and exact sum of squares so far.
struct IntSums {
  int32_t peak = 0;
  int64_t sum = 0;  // 2^30 at most a sample: exact for any file shorter than 2^33 frames
};

// Frames [from, frames) one at a time: what the vector loop leaves over, or all of them
// where there is none. A null out measures without copying.
void Int16Tail(const int16_t* in, int channels, int64_t from, int64_t frames,
               int16_t* const (&out)[2], IntSums* sums) {
  for (int c = 0; c < channels; ++c) {
    for (int64_t i = from; i < frames; ++i) {
      const int32_t x = in[i * channels + c];
      const int32_t magnitude = x < 0 ? -x : x;
      sums[c].peak = std::max(sums[c].peak, magnitude);
      sums[c].sum += int64_t{x} * x;
      if (out[c] != nullptr) out[c][i] = static_cast<int16_t>(x);
    }
  }
}

#if defined(__SSE2__)

// Eight samples of one channel into its sums: the largest and smallest value kept lane by
// lane, and pmaddwd's pairs of squares widened to 64 bits at once. A pair is at most 2^31
// (two of -32768), which only an unsigned 32-bit lane holds, so both halves are taken
// without sign.
struct Lanes {
  __m128i most = _mm_setzero_si128();
  __m128i least = _mm_setzero_si128();
  __m128i sum = _mm_setzero_si128();

  void Take(__m128i x) {
    most = _mm_max_epi16(most, x);
    least = _mm_min_epi16(least, x);
    const __m128i pairs = _mm_madd_epi16(x, x);
    const __m128i low = _mm_set1_epi64x(0xffffffff);
    sum = _mm_add_epi64(sum, _mm_and_si128(pairs, low));
    sum = _mm_add_epi64(sum, _mm_srli_epi64(pairs, 32));
  }

  void AddTo(IntSums* s) const {
    alignas(16) int16_t hi[8];
    alignas(16) int16_t lo[8];
    alignas(16) int64_t total[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(hi), most);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), least);
    _mm_store_si128(reinterpret_cast<__m128i*>(total), sum);
    for (int i = 0; i < 8; ++i) {
      s->peak = std::max({s->peak, int32_t{hi[i]}, -int32_t{lo[i]}});
    }
    s->sum += total[0] + total[1];
  }
};

// Whole groups of eight frames; returns the frames done.
int64_t Int16Vector(const int16_t* in, int channels, int64_t frames, int16_t* const (&out)[2],
                    IntSums* sums) {
  Lanes lanes[2];
  const int64_t whole = frames / 8 * 8;
  if (channels == 1) {
    for (int64_t i = 0; i < whole; i += 8) {
      lanes[0].Take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    }
  } else {
    for (int64_t i = 0; i < whole; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 8));
      // Left is the low half of each 32-bit frame, right the high half; both are 16-bit
      // values already, so packing them back saturates nothing.
      const __m128i left = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                           _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
      const __m128i right = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + i), left);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + i), right);
      lanes[0].Take(left);
      lanes[1].Take(right);
    }
  }
  for (int c = 0; c < channels; ++c) lanes[c].AddTo(&sums[c]);
  return whole;
}

#else

int64_t Int16Vector(const int16_t*, int, int64_t, int16_t* const (&)[2], IntSums*) { return 0; }

#endif

// Written for one and for two channels, so that the loops vectorise.
template <int kChannels>
void SplitDoubles(const double* in, int64_t frames, double fullScale, double* const (&out)[2],
                  StretchReport::Plain* sums) {
  for (int c = 0; c < kChannels; ++c) {
    double peak = 0.0;
    double sum = 0.0;
    double* to = out[c];
    for (int64_t i = 0; i < frames; ++i) {
      const double x = in[i * kChannels + c];
      const double a = std::fabs(x);
      const double magnitude = a <= DBL_MAX ? a : 1.0;
      peak = std::max(peak, magnitude);
      sum += magnitude * magnitude;
      to[i] = x * fullScale;
    }
    sums->peak[c] = peak;
    if (sum <= DBL_MAX) {
      sums->sumSquares[c] = sum;
      continue;
    }
    // Squares beyond the largest double: this read again, in long double.
    long double wide = 0.0L;
    for (int64_t i = 0; i < frames; ++i) {
      const long double a = std::fabs(in[i * kChannels + c]);
      const long double magnitude = a <= DBL_MAX ? a : 1.0L;
      wide += magnitude * magnitude;
    }
    sums->sumSquares[c] = wide;
  }
}

}  // namespace

void SampleSplit::Int16(const int16_t* in, int channels, int64_t frames, int16_t* const (&out)[2],
                        StretchReport::Plain* sums) {
  IntSums s[2];
  int16_t* const to[2] = {channels == 2 ? out[0] : nullptr, channels == 2 ? out[1] : nullptr};
  const int64_t done = Int16Vector(in, channels, frames, to, s);
  Int16Tail(in, channels, done, frames, to, s);
  for (int c = 0; c < 2; ++c) {
    const IntSums& own = s[channels == 2 ? c : 0];
    sums->peak[c] = own.peak / 32768.0;
    sums->sumSquares[c] = static_cast<long double>(own.sum) / (32768.0L * 32768.0L);
  }
}

void SampleSplit::Double(const double* in, int channels, int64_t frames, double fullScale,
                         double* const (&out)[2], StretchReport::Plain* sums) {
  if (channels == 2) {
    SplitDoubles<2>(in, frames, fullScale, out, sums);
    return;
  }
  SplitDoubles<1>(in, frames, fullScale, out, sums);
  sums->peak[1] = sums->peak[0];
  sums->sumSquares[1] = sums->sumSquares[0];
}

}  // namespace analyzer
