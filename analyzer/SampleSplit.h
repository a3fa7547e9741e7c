#pragma once
// A decoded read's interleaved samples into each channel's pin samples, with the read's
// sample peak and plain sum of squares taken in the same pass: the samples come by once,
// while the read has just brought them into the cache.
#include <cstdint>

#include "analyzer/StretchReport.h"

namespace analyzer {

class SampleSplit {
 public:
  // 16-bit samples go to 16-bit pins as they are, which the plug-in reads exactly as the
  // doubles x * 32768 the reference host would give it. Their squares add up exactly in
  // integers, so the sums are the same however the samples are cut into reads. One
  // channel is measured where it lies (out is not written: the samples are the pin).
  static void Int16(const int16_t* in, int channels, int64_t frames, int16_t* const (&out)[2],
                    StretchReport::Plain* sums);

  // Any other samples as doubles on which 1.0 is the file's full scale, to pins scaled to
  // the range's full scale, as the reference host feeds a file. A sample that is not a
  // number or infinite counts as full scale, as the meter counts it.
  static void Double(const double* in, int channels, int64_t frames, double fullScale,
                     double* const (&out)[2], StretchReport::Plain* sums);
};

}  // namespace analyzer
