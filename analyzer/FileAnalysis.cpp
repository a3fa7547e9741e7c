#include "analyzer/FileAnalysis.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "analyzer/AudioFile.h"
#include "analyzer/SampleSplit.h"
#include "analyzer/StretchJoin.h"
#include "analyzer/StretchMeter.h"
#include "analyzer/TextFormat.h"
#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// Frames decoded at a time, at most.
constexpr int64_t kReadFrames = 1 << 16;
// The same for 16-bit samples: few enough that the read's copy, the pins it is split into
// and the meter's pass over them stay in a core's second-level cache, so that the samples
// come from memory once. The reads' sums are exact integers there, the same for any length.
constexpr int64_t kSixteenBitReadFrames = 1 << 14;
// About how long a stretch is.
constexpr int64_t kStretchTarget = 1 << 20;

constexpr uint32_t PinFormatOf(int16_t) { return quelmar::kFormatInt16; }
constexpr uint32_t PinFormatOf(double) { return quelmar::kFormatFloat64; }

void Split(const int16_t* in, int channels, int64_t frames, double /*fullScale*/,
           int16_t* const (&out)[2], StretchReport::Plain* sums) {
  SampleSplit::Int16(in, channels, frames, out, sums);
}
void Split(const double* in, int channels, int64_t frames, double fullScale,
           double* const (&out)[2], StretchReport::Plain* sums) {
  SampleSplit::Double(in, channels, frames, fullScale, out, sums);
}

constexpr int64_t ReadFramesOf(int16_t) { return kSixteenBitReadFrames; }
constexpr int64_t ReadFramesOf(double) { return kReadFrames; }

// Frames to read at frame `at` of a stretch that starts on a window: reads end on
// windows, so that the blocks of every window are the same wherever a stretch starts.
// A window longer than a read is fed in reads of at most kReadFrames whatever the
// samples, so that its blocks, and the bits of its levels, stay those of one reading.
int64_t ReadLength(int64_t at, int32_t windowSamples, int64_t readFrames) {
  if (windowSamples <= readFrames) return readFrames / windowSamples * windowSamples;
  return std::min<int64_t>(kReadFrames, windowSamples - at % windowSamples);
}

// A pin buffer's first sample, and the frame at every read's start, lie where they would in
// one array of the whole file that starts on a cache line. The plug-in's pass takes the
// samples before its first aligned load one at a time, so the order in which it adds up a
// block's squares follows the block's address; placed so, each window is added up the same
// way whichever read or stretch brings it, and wherever the heap put the buffer.
template <typename Sample>
constexpr size_t PinLineSamples() {
  return 64 / sizeof(Sample);
}

template <typename Sample>
Sample* PinAt(std::vector<Sample>& buffer, int64_t frame) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer.data()) + kLine - 1) & ~(kLine - 1);
  return reinterpret_cast<Sample*>(start) + static_cast<size_t>(frame) % PinLineSamples<Sample>();
}

// Decodes frames [report.first, end) as Sample (end < 0: to the end of the file) and
// measures them; sets the report's error when decoding fails.
template <typename Sample>
void DecodeAndMeasure(AudioFile& file, int64_t end, StretchMeter& meter, const MeterSettings& s,
                      StretchReport* report, FileAnalysis::Progress* progress) {
  const int nc = file.channels();
  const int64_t readFrames = ReadFramesOf(Sample{});
  const int64_t longest = ReadLength(0, s.windowSamples, readFrames);
  // Kept by the thread from stretch to stretch: buffers this large come from the
  // system each time otherwise, and handing them back stalls every other job's core.
  thread_local std::vector<Sample> interleaved;
  thread_local std::vector<Sample> split[2];
  constexpr size_t kRoom = 2 * PinLineSamples<Sample>();
  // One channel of 16-bit samples is its own pin, and goes to both inputs as it was read.
  const bool inPlace = nc == 1 && std::is_same_v<Sample, int16_t>;
  interleaved.resize(static_cast<size_t>(longest) * nc + kRoom);
  if (!inPlace) {
    for (int c = 0; c < nc; ++c) split[c].resize(static_cast<size_t>(longest) + kRoom);
  }
  int64_t at = 0;
  for (;;) {
    int64_t want = ReadLength(at, s.windowSamples, readFrames);
    if (end >= 0) want = std::min(want, end - report->first - at);
    if (want <= 0) break;
    const int64_t frame = report->first + at;
    Sample* const read = inPlace ? PinAt(interleaved, frame) : interleaved.data();
    Sample* const one = inPlace ? read : PinAt(split[0], frame);
    Sample* const to[2] = {one, nc == 2 ? PinAt(split[1], frame) : one};
    int64_t got = 0;
    if (!file.Read(read, want, &got)) {
      report->error = file.error();
      return;
    }
    if (got == 0) break;
    StretchReport::Plain plain;
    Split(read, nc, got, s.fullScale, to, &plain);
    report->plain.push_back(plain);
    void* const pins[2] = {to[0], to[1]};
    meter.Feed(pins, PinFormatOf(Sample{}), got, at);
    at += got;
    progress->framesDone += got;
  }
  report->frames = at;
  meter.Finish();
}

}  // namespace

int64_t FileAnalysis::StretchFrames(int32_t windowSamples) noexcept {
  // Whole reads of doubles, whose plain sums are added up read by read, so that a stretch
  // starts where a read of one reading from the start would and its sums are that
  // reading's. A window longer than a read is read the same way every window.
  const int64_t pattern =
      windowSamples <= kReadFrames ? ReadLength(0, windowSamples, kReadFrames) : windowSamples;
  const int64_t count = std::max<int64_t>(1, (kStretchTarget + pattern / 2) / pattern);
  return count * pattern;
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
