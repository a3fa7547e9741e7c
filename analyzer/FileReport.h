#pragma once
// What the analyzer found in one file. Levels are in dBFS; a level the meter never
// published (a file shorter than one window) is NaN.
#include <cstdint>
#include <string>
#include <vector>

#include "analyzer/MeterSettings.h"

namespace analyzer {

struct ChannelReport {
  double peakMaxDb = 0.0;     // the highest smoothed peak after a completed window
  double rmsMaxDb = 0.0;      // the highest smoothed RMS after a completed window
  double rmsOverallDb = 0.0;  // plain RMS of the whole file
  double samplePeakDb = 0.0;  // the largest sample
  int64_t clips = 0;
  std::vector<double> clipTimes;  // seconds at which the first clips' runs start
};

// The smoothed levels after one completed window, and the clips counted so far.
struct WindowLevels {
  double time = 0.0;  // the window's end, in seconds
  double peakDb[2] = {};
  double rmsDb[2] = {};
  int64_t clips[2] = {};
};

struct FileReport {
  std::string path;
  std::string error;  // empty when the file was measured
  std::string format;
  int32_t sampleRate = 0;
  int channels = 0;  // the file's; mono is measured as both
  int64_t frames = 0;
  double durationSeconds = 0.0;
  MeterSettings settings;
  ChannelReport channel[2];
  std::vector<WindowLevels> windows;  // kept only when a CSV or a plot is asked for

  bool ok() const noexcept { return error.empty(); }

  // Clip times kept per channel; the count goes on past them.
  static constexpr size_t kClipTimesKept = 10;
};

}  // namespace analyzer
