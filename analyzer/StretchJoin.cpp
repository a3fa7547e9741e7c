#include "analyzer/StretchJoin.h"

#include <algorithm>
#include <cmath>

#include "measure/LevelDetector.h"

namespace analyzer {

namespace {

// The meter's floor: silence reads -150 dB here too, never -inf.
constexpr double kPowerFloor = 1e-15;

double Decibels(long double power) {
  return static_cast<double>(10.0L * std::log10(power + kPowerFloor));
}

// Clips that a run of carried samples before the stretch's leading run of leading
// samples completes within its first `upTo` samples, beyond those the leading run
// completes alone.
int64_t CarriedClips(int32_t carried, int64_t leading, int64_t upTo, int32_t clipRun) {
  const int64_t k = std::min(leading, upTo);
  return (carried + k) / clipRun - k / clipRun;
}

}  // namespace

void StretchJoin::Join(const std::vector<StretchReport>& stretches, bool keepWindows,
                       FileReport* report) {
  const MeterSettings& s = report->settings;
  // Detectors that only smooth: keeping sums, they need nothing allocated.
  quelmar::LevelDetector detectors[2];
  for (quelmar::LevelDetector& d : detectors) {
    d.Init(report->sampleRate, s.windowSeconds, 1.0 / s.fullScale, s.peakRise, s.peakFall,
           s.rmsRise, s.rmsFall, quelmar::LevelDetector::Keeps::kSums);
  }
  double peakMax[2] = {-HUGE_VAL, -HUGE_VAL};
  double rmsMax[2] = {-HUGE_VAL, -HUGE_VAL};
  bool windowSeen = false;
  int32_t run[2] = {0, 0};  // the run the stretches so far end with
  std::vector<int64_t> clipStarts[2];
  double samplePeak[2] = {0.0, 0.0};
  long double sumSquares[2] = {0.0L, 0.0L};
  int64_t frames = 0;

  for (const StretchReport& stretch : stretches) {
    int64_t clipsBefore[2];
    const int32_t carried[2] = {run[0], run[1]};
    for (int c = 0; c < 2; ++c) {
      const StretchReport::Channel& ch = stretch.channel[c];
      clipsBefore[c] = report->channel[c].clips;
      // The leading run continues the run carried in: its clips begin clipRun samples
      // apart from where that run began.
      const int64_t runStart = stretch.first - run[c];
      for (int64_t k = 0; (k + 1) * s.clipRun <= run[c] + ch.leadingRun &&
                          clipStarts[c].size() < FileReport::kClipTimesKept;
           ++k) {
        clipStarts[c].push_back(runStart + k * s.clipRun);
      }
      for (int64_t start : ch.clipStarts) {
        if (clipStarts[c].size() < FileReport::kClipTimesKept) clipStarts[c].push_back(start);
      }
      report->channel[c].clips +=
          ch.clips + CarriedClips(run[c], ch.leadingRun, stretch.frames, s.clipRun);
      run[c] = ch.leadingRun == stretch.frames
                   ? static_cast<int32_t>((run[c] + ch.leadingRun) % s.clipRun)
                   : ch.endRun;
    }
    for (const StretchReport::Window& own : stretch.windows) {
      windowSeen = true;
      WindowLevels w;
      w.time = static_cast<double>(own.end) / report->sampleRate;
      for (int c = 0; c < 2; ++c) {
        detectors[c].SmoothWindow(own.peakDb[c], own.rmsDb[c]);
        w.peakDb[c] = detectors[c].peakDb();
        w.rmsDb[c] = detectors[c].rmsDb();
        w.clips[c] = clipsBefore[c] + own.clips[c] +
                     CarriedClips(carried[c], stretch.channel[c].leadingRun,
                                  own.end - stretch.first, s.clipRun);
        peakMax[c] = std::max(peakMax[c], w.peakDb[c]);
        rmsMax[c] = std::max(rmsMax[c], w.rmsDb[c]);
      }
      if (keepWindows) report->windows.push_back(w);
    }
    for (const StretchReport::Plain& p : stretch.plain) {
      for (int c = 0; c < 2; ++c) {
        samplePeak[c] = std::max(samplePeak[c], p.peak[c]);
        sumSquares[c] += p.sumSquares[c];
      }
    }
    frames += stretch.frames;
  }

  for (int c = 0; c < 2; ++c) {
    ChannelReport& r = report->channel[c];
    r.peakMaxDb = windowSeen ? peakMax[c] : NAN;
    r.rmsMaxDb = windowSeen ? rmsMax[c] : NAN;
    for (int64_t start : clipStarts[c]) {
      r.clipTimes.push_back(static_cast<double>(start) / report->sampleRate);
    }
    r.samplePeakDb = Decibels(static_cast<long double>(samplePeak[c]) * samplePeak[c]);
    r.rmsOverallDb = frames > 0 ? Decibels(sumSquares[c] / static_cast<long double>(frames)) : NAN;
  }
  report->frames = frames;
  report->durationSeconds = static_cast<double>(frames) / report->sampleRate;
}

}  // namespace analyzer
