#include "analyzer/FileAnalysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "analyzer/AudioFile.h"
#include "analyzer/StretchJoin.h"
#include "analyzer/StretchMeter.h"
#include "analyzer/TextFormat.h"
#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// Frames decoded at a time, at most.
constexpr int64_t kReadFrames = 1 << 16;
// About how long a stretch is.
constexpr int64_t kStretchTarget = 1 << 20;

// What the plug-in's detector does not keep: one read's sample peak and plain power,
// relative to full scale, per channel. The power is summed in long double, whose range
// holds the squares of any double a file can carry.
using PlainSums = StretchReport::Plain;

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
    sums->peak[c] = peak / 32768.0;
    sums->sumSquares[c] = static_cast<long double>(sum) / (32768.0L * 32768.0L);
  }
}

// Any other samples as doubles scaled to the range's full scale, as the reference host
// feeds a file. A sample that is not a number or infinite counts as full scale, as the
// meter counts it.
template <int kChannels>
void Split(const double* in, int64_t frames, double fullScale, double* const* out,
           PlainSums* sums) {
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
    // Squares beyond the largest double: this stretch again, in long double.
    long double wide = 0.0L;
    for (int64_t i = 0; i < frames; ++i) {
      const long double a = std::fabs(in[i * kChannels + c]);
      const long double magnitude = a <= DBL_MAX ? a : 1.0L;
      wide += magnitude * magnitude;
    }
    sums->sumSquares[c] = wide;
  }
}

constexpr uint32_t PinFormatOf(int16_t) { return quelmar::kFormatInt16; }
constexpr uint32_t PinFormatOf(double) { return quelmar::kFormatFloat64; }

// Frames to read at frame `at` of a stretch that starts on a window: reads end on
// windows, so that the blocks of every window are the same wherever a stretch starts.
int64_t ReadLength(int64_t at, int32_t windowSamples) {
  if (windowSamples <= kReadFrames) return kReadFrames / windowSamples * windowSamples;
  return std::min<int64_t>(kReadFrames, windowSamples - at % windowSamples);
}

// Decodes frames [report.first, end) as Sample (end < 0: to the end of the file) and
// measures them; sets the report's error when decoding fails.
template <typename Sample>
void DecodeAndMeasure(AudioFile& file, int64_t end, StretchMeter& meter, const MeterSettings& s,
                      StretchReport* report, FileAnalysis::Progress* progress) {
  const int nc = file.channels();
  const int64_t longest = ReadLength(0, s.windowSamples);
  // Kept by the thread from stretch to stretch: buffers this large come from the
  // system each time otherwise, and handing them back stalls every other job's core.
  thread_local std::vector<Sample> interleaved;
  thread_local std::vector<Sample> split[2];
  interleaved.resize(static_cast<size_t>(longest) * nc);
  for (int c = 0; c < nc; ++c) split[c].resize(static_cast<size_t>(longest));
  // Mono goes to both inputs.
  Sample* const to[2] = {split[0].data(), split[nc == 2 ? 1 : 0].data()};
  void* const pins[2] = {to[0], to[1]};
  int64_t at = 0;
  for (;;) {
    int64_t want = ReadLength(at, s.windowSamples);
    if (end >= 0) want = std::min(want, end - report->first - at);
    if (want <= 0) break;
    int64_t got = 0;
    if (!file.Read(interleaved.data(), want, &got)) {
      report->error = file.error();
      return;
    }
    if (got == 0) break;
    PlainSums plain;
    if (nc == 2) {
      Split<2>(interleaved.data(), got, s.fullScale, to, &plain);
    } else {
      Split<1>(interleaved.data(), got, s.fullScale, to, &plain);
      plain.peak[1] = plain.peak[0];
      plain.sumSquares[1] = plain.sumSquares[0];
    }
    report->plain.push_back(plain);
    meter.Feed(pins, PinFormatOf(Sample{}), got, at);
    at += got;
    progress->framesDone += got;
  }
  report->frames = at;
  meter.Finish();
}

}  // namespace

int64_t FileAnalysis::StretchFrames(int32_t windowSamples) noexcept {
  const int64_t windows =
      std::max<int64_t>(1, (kStretchTarget + windowSamples / 2) / windowSamples);
  return windows * windowSamples;
}

FileAnalysis::Plan FileAnalysis::Open(const std::string& path, Progress* progress) const {
  Plan plan;
  FileReport& report = plan.report;
  report.path = path;
  plan.file = std::make_unique<AudioFile>();
  AudioFile& file = *plan.file;
  if (!file.Open(path)) {
    report.error = file.error();
    return plan;
  }
  report.format = file.format();
  report.sampleRate = file.sampleRate();
  report.channels = file.channels();
  // A stream that does not say how long it is counts as nothing yet.
  if (file.frames() > 0 && file.frames() < (int64_t{1} << 48))
    progress->framesOpened += file.frames();
  ++progress->filesOpened;
  report.settings =
      MeterSettings::Resolve(file.sampleRate(), setup_.range, setup_.state, setup_.overrides);
  plan.frames = file.frames();
  // 16-bit pins carry a 16-bit file in the 16-bit range as they are; in the 32-bit range
  // the plug-in would not scale them, so there the samples go as doubles like any other.
  plan.sixteenBit = file.sixteenBit() && report.settings.range == 16;
  plan.exactLength = file.exactLength();
  plan.starts.push_back(0);
  // A header that claims more than years of audio is not split up on its word.
  if (file.seeksExactly() && plan.exactLength && file.frames() < (int64_t{1} << 40)) {
    const int64_t step = StretchFrames(report.settings.windowSamples);
    for (int64_t first = step; first < file.frames(); first += step) plan.starts.push_back(first);
  }
  return plan;
}

StretchReport FileAnalysis::MeasureRange(Plan& plan, int64_t first, int64_t end,
                                         Progress* progress) const {
  StretchReport stretch;
  stretch.first = first;
  // The file as the plan opened it serves the first stretch, once.
  std::unique_ptr<AudioFile> opened;
  if (first == 0) opened = std::move(plan.file);
  if (opened == nullptr) {
    opened = std::make_unique<AudioFile>();
    if (!opened->Open(plan.report.path) || (first > 0 && !opened->Seek(first))) {
      stretch.error = opened->error();
      return stretch;
    }
  }
  AudioFile& file = *opened;
  const MeterSettings& s = plan.report.settings;
  StretchMeter meter(s, file.sampleRate(), &stretch);
  if (!meter.Init()) {
    stretch.error = "out of memory";
    return stretch;
  }
  if (plan.sixteenBit) {
    DecodeAndMeasure<int16_t>(file, end, meter, s, &stretch, progress);
  } else {
    DecodeAndMeasure<double>(file, end, meter, s, &stretch, progress);
  }
  return stretch;
}

StretchReport FileAnalysis::MeasureStretch(Plan& plan, size_t index, Progress* progress) const {
  const bool last = index + 1 == plan.starts.size();
  StretchReport stretch =
      MeasureRange(plan, plan.starts[index], last ? -1 : plan.starts[index + 1], progress);
  if (stretch.error.empty() && !last && stretch.frames < plan.starts[index + 1] - stretch.first) {
    stretch.error = "cut short";  // the join reads the file again as one and says where
  }
  return stretch;
}

FileReport FileAnalysis::Join(Plan plan, std::vector<StretchReport> stretches,
                              Progress* progress) const {
  FileReport& report = plan.report;
  const bool failed = std::any_of(stretches.begin(), stretches.end(),
                                  [](const StretchReport& r) { return !r.error.empty(); });
  if (failed && stretches.size() > 1) {
    stretches.clear();
    stretches.push_back(MeasureRange(plan, 0, -1, progress));
  }
  const StretchReport& first = stretches.front();
  if (!first.error.empty()) {
    report.error = first.error;
    return std::move(report);
  }
  StretchJoin::Join(stretches, setup_.keepWindows, &report);
  // libsndfile ends a damaged FLAC stream without an error: only its length tells.
  if (plan.exactLength && report.frames < plan.frames) {
    const double rate = report.sampleRate;
    report.error = "damaged or cut short: decoding stopped after " +
                   TextFormat::Time(static_cast<double>(report.frames) / rate) + " of " +
                   TextFormat::Time(static_cast<double>(plan.frames) / rate);
    report.windows.clear();
  }
  return std::move(report);
}

}  // namespace analyzer
