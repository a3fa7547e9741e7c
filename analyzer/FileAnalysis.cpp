#include "analyzer/FileAnalysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "analyzer/AudioFile.h"
#include "analyzer/FileMeter.h"
#include "analyzer/TextFormat.h"
#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// Frames decoded at a time.
constexpr int64_t kReadFrames = 1 << 16;
// The meter's floor: silence reads -150 dB here too, never -inf.
constexpr double kPowerFloor = 1e-15;

// What the plug-in's detector does not keep: the file's own sample peak and plain power,
// relative to full scale. The power is summed in long double, whose range holds the
// squares of any double a file can carry.
struct PlainSums {
  double peak = 0.0;
  long double sumSquares = 0.0L;
};

double Decibels(long double power) { return static_cast<double>(10.0L * std::log10(power + kPowerFloor)); }

// A decoded stretch into each channel's pin samples, measured on the way; written for
// one and for two channels, so that the loops vectorise. 16-bit samples go to 16-bit
// pins as they are, which the plug-in reads exactly as the doubles x * 32768 the
// reference host would give it; their squares add up exactly in integers.
template <int kChannels>
void Split(const int16_t* in, int64_t frames, double /*fullScale*/, int16_t* const* out,
           PlainSums* sums) {
  for (int c = 0; c < kChannels; ++c) {
    int32_t peak = 0;
    int64_t sum = 0;
    int16_t* to = out[c];
    for (int64_t i = 0; i < frames; ++i) {
      const int32_t x = in[i * kChannels + c];
      const int32_t magnitude = x < 0 ? -x : x;
      peak = peak > magnitude ? peak : magnitude;
      sum += int64_t{x} * x;  // at most 2^30
      to[i] = static_cast<int16_t>(x);
    }
    sums[c].peak = std::max(sums[c].peak, peak / 32768.0);
    sums[c].sumSquares += static_cast<long double>(sum) / (32768.0L * 32768.0L);
  }
}

// Any other samples as doubles scaled to the range's full scale, as the reference host
// feeds a file. A sample that is not a number or infinite counts as full scale, as the
// meter counts it.
template <int kChannels>
void Split(const double* in, int64_t frames, double fullScale, double* const* out,
           PlainSums* sums) {
  for (int c = 0; c < kChannels; ++c) {
    double peak = sums[c].peak;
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
    sums[c].peak = peak;
    if (sum <= DBL_MAX) {
      sums[c].sumSquares += sum;
      continue;
    }
    // Squares beyond the largest double: this stretch again, in long double.
    long double wide = 0.0L;
    for (int64_t i = 0; i < frames; ++i) {
      const long double a = std::fabs(in[i * kChannels + c]);
      const long double magnitude = a <= DBL_MAX ? a : 1.0L;
      wide += magnitude * magnitude;
    }
    sums[c].sumSquares += wide;
  }
}

constexpr uint32_t PinFormatOf(int16_t) { return quelmar::kFormatInt16; }
constexpr uint32_t PinFormatOf(double) { return quelmar::kFormatFloat64; }

// Decodes the whole file as Sample and measures it; false with the report's error set
// when decoding fails.
template <typename Sample>
bool DecodeAndMeasure(AudioFile& file, FileMeter& meter, const MeterSettings& s, FileReport* report,
                      FileAnalysis::Progress* progress) {
  const int nc = file.channels();
  std::vector<Sample> interleaved(static_cast<size_t>(kReadFrames) * nc);
  std::vector<Sample> split[2];
  for (int c = 0; c < nc; ++c) split[c].resize(kReadFrames);
  // Mono goes to both inputs.
  Sample* const to[2] = {split[0].data(), split[nc == 2 ? 1 : 0].data()};
  void* const pins[2] = {to[0], to[1]};
  PlainSums plain[2];
  int64_t frame = 0;
  for (;;) {
    int64_t got = 0;
    if (!file.Read(interleaved.data(), kReadFrames, &got)) {
      report->error = file.error();
      return false;
    }
    if (got == 0) break;
    if (nc == 2) {
      Split<2>(interleaved.data(), got, s.fullScale, to, plain);
    } else {
      Split<1>(interleaved.data(), got, s.fullScale, to, plain);
    }
    meter.Feed(pins, PinFormatOf(Sample{}), got, frame);
    frame += got;
    progress->framesDone += got;
  }
  // libsndfile ends a damaged FLAC stream without an error: only its length tells.
  if (file.exactLength() && frame < file.frames()) {
    report->error = "damaged or cut short: decoding stopped after " +
                    TextFormat::Time(static_cast<double>(frame) / file.sampleRate()) + " of " +
                    TextFormat::Time(static_cast<double>(file.frames()) / file.sampleRate());
    return false;
  }
  meter.Finish(frame);
  for (int c = 0; c < 2; ++c) {
    const PlainSums& p = plain[nc == 2 ? c : 0];
    report->channel[c].samplePeakDb = Decibels(static_cast<long double>(p.peak) * p.peak);
    report->channel[c].rmsOverallDb =
        frame > 0 ? Decibels(p.sumSquares / static_cast<long double>(frame)) : NAN;
  }
  return true;
}

}  // namespace

FileReport FileAnalysis::Measure(const std::string& path, Progress* progress) const {
  FileReport report;
  report.path = path;
  AudioFile file;
  if (!file.Open(path)) {
    report.error = file.error();
    return report;
  }
  report.format = file.format();
  report.sampleRate = file.sampleRate();
  report.channels = file.channels();
  // A stream that does not say how long it is counts as nothing yet.
  if (file.frames() > 0 && file.frames() < (int64_t{1} << 48)) progress->framesOpened += file.frames();
  ++progress->filesOpened;

  report.settings =
      MeterSettings::Resolve(file.sampleRate(), setup_.range, setup_.state, setup_.overrides);
  const MeterSettings& s = report.settings;
  FileMeter meter(s, file.sampleRate(), setup_.keepWindows, &report);
  if (!meter.Init()) {
    report.error = "out of memory";
    return report;
  }
  // 16-bit pins carry a 16-bit file in the 16-bit range as they are; in the 32-bit range
  // the plug-in would not scale them, so there the samples go as doubles like any other.
  const bool ok = file.sixteenBit() && s.range == 16
                      ? DecodeAndMeasure<int16_t>(file, meter, s, &report, progress)
                      : DecodeAndMeasure<double>(file, meter, s, &report, progress);
  if (!ok) report.windows.clear();
  return report;
}

}  // namespace analyzer
