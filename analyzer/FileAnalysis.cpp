#include "analyzer/FileAnalysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "analyzer/AudioFile.h"
#include "analyzer/ClipLocator.h"
#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// Frames decoded at a time.
constexpr int64_t kReadFrames = 1 << 16;
// The longest block handed to Process, within what the plug-in allocates for a block.
constexpr int32_t kMaxBlock = 1 << 16;
// The meter's floor: silence reads -150 dB here too, never -inf.
constexpr double kPowerFloor = 1e-15;

double Decibels(double power) { return 10.0 * std::log10(power + kPowerFloor); }

// What the plug-in's detector keeps apart: the file's own sample peak and plain power,
// a sample that is not a number or infinite taken as full scale, as the meter takes it.
struct PlainSums {
  double peakSquare = 0.0;
  double sumSquares = 0.0;
};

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

  const MeterSettings s =
      MeterSettings::Resolve(file.sampleRate(), setup_.range, setup_.state, setup_.overrides);
  report.settings = s;

  quelmar::BlockProcessor processor;
  const int32_t block = std::min(s.windowSamples, kMaxBlock);
  if (!processor.Allocate(block)) {
    report.error = "out of memory";
    return report;
  }
  quelmar::LevelDetector detectors[2];
  for (quelmar::LevelDetector& d : detectors) {
    if (!d.Init(file.sampleRate(), s.windowSeconds, 1.0 / s.fullScale, s.peakRise, s.peakFall,
                s.rmsRise, s.rmsFall, quelmar::LevelDetector::Keeps::kSums)) {
      report.error = "out of memory";
      return report;
    }
  }
  quelmar::LevelRecord levels;
  levels.SetSilent();
  levels.ClearClips();
  ClipLocator locator;
  std::vector<int64_t> clipStarts[2];

  const int nc = file.channels();
  std::vector<double> interleaved(static_cast<size_t>(kReadFrames) * nc);
  std::vector<double> pins[2];
  for (int c = 0; c < nc; ++c) pins[c].resize(kReadFrames);
  PlainSums plain[2];
  double peakMax[2] = {-HUGE_VAL, -HUGE_VAL};
  double rmsMax[2] = {-HUGE_VAL, -HUGE_VAL};
  bool windowSeen = false;
  int64_t frame = 0;
  int32_t intoWindow = 0;

  for (;;) {
    int64_t got = 0;
    if (!file.Read(interleaved.data(), kReadFrames, &got)) {
      report.error = file.error();
      return report;
    }
    if (got == 0) break;
    for (int c = 0; c < nc; ++c) {
      const double* in = interleaved.data() + c;
      double* out = pins[c].data();
      double peak = plain[c].peakSquare;
      double sum = 0.0;
      for (int64_t i = 0; i < got; ++i) {
        const double x = in[i * nc];
        const double square = std::fabs(x) <= DBL_MAX ? x * x : 1.0;
        peak = std::max(peak, square);
        sum += square;
        out[i] = x * s.fullScale;
      }
      plain[c].peakSquare = peak;
      plain[c].sumSquares += sum;
    }

    for (int64_t at = 0; at < got;) {
      const int32_t n = static_cast<int32_t>(
          std::min<int64_t>({got - at, s.windowSamples - intoWindow, block}));
      quelmar::PinBuffer pin[2];
      const quelmar::PinBuffer* inputs[2];
      for (int c = 0; c < 2; ++c) {
        // Mono goes to both inputs.
        double* samples = pins[nc == 2 ? c : 0].data() + at;
        pin[c] = quelmar::PinBuffer{samples, quelmar::kFormatFloat64, 0, n, n};
        inputs[c] = &pin[c];
      }
      int32_t runBefore[2];
      int32_t countBefore[2];
      for (int c = 0; c < 2; ++c) {
        runBefore[c] = levels.clip[c].run.load();
        countBefore[c] = levels.GetClipCount(c);
      }
      processor.Process(inputs, nullptr, {n, s.rangeLargest, s.clipRun}, detectors, levels);
      for (int c = 0; c < 2; ++c) {
        // The counter is the plug-in's 32-bit one; its wrap-around difference is exact.
        const uint32_t added = static_cast<uint32_t>(levels.GetClipCount(c)) -
                               static_cast<uint32_t>(countBefore[c]);
        report.channel[c].clips += added;
        if (added > 0 && clipStarts[c].size() < FileReport::kClipTimesKept) {
          locator.Locate(static_cast<const double*>(pin[c].samples), n, runBefore[c], frame + at,
                         s.rangeLargest, s.clipRun, FileReport::kClipTimesKept, &clipStarts[c]);
        }
      }
      at += n;
      intoWindow += n;
      if (intoWindow == s.windowSamples) {
        intoWindow = 0;
        windowSeen = true;
        WindowLevels w;
        w.time = static_cast<double>(frame + at) / file.sampleRate();
        for (int c = 0; c < 2; ++c) {
          w.peakDb[c] = detectors[c].peakDb();
          w.rmsDb[c] = detectors[c].rmsDb();
          w.clips[c] = report.channel[c].clips;
          peakMax[c] = std::max(peakMax[c], w.peakDb[c]);
          rmsMax[c] = std::max(rmsMax[c], w.rmsDb[c]);
        }
        if (setup_.keepWindows) report.windows.push_back(w);
      }
    }
    frame += got;
    progress->framesDone += got;
  }

  report.frames = frame;
  report.durationSeconds = static_cast<double>(frame) / file.sampleRate();
  for (int c = 0; c < 2; ++c) {
    const PlainSums& p = plain[nc == 2 ? c : 0];
    ChannelReport& r = report.channel[c];
    r.peakMaxDb = windowSeen ? peakMax[c] : NAN;
    r.rmsMaxDb = windowSeen ? rmsMax[c] : NAN;
    r.samplePeakDb = Decibels(p.peakSquare);
    r.rmsOverallDb = frame > 0 ? Decibels(p.sumSquares / static_cast<double>(frame)) : NAN;
    for (int64_t start : clipStarts[c]) {
      r.clipTimes.push_back(static_cast<double>(start) / file.sampleRate());
    }
  }
  return report;
}

}  // namespace analyzer
