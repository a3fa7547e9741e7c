#pragma once
// The plug-in's measurement of one file, block by block: the pins of both channels go
// through the plug-in's BlockProcessor into its two LevelDetectors and LevelRecord. A
// block ends where a window does, so the smoothed levels are read after every window;
// clip counts are the LevelRecord's, and where a block's clips began ClipLocator finds.
#include <cstdint>
#include <vector>

#include "analyzer/ClipLocator.h"
#include "analyzer/FileReport.h"
#include "analyzer/MeterSettings.h"
#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"

namespace analyzer {

class FileMeter {
 public:
  // Writes the clips, the windows (when kept) and the smoothed maxima into report.
  FileMeter(const MeterSettings& settings, int32_t rate, bool keepWindows, FileReport* report)
      : s_(settings), rate_(rate), keepWindows_(keepWindows), report_(report) {}

  // False when the plug-in's buffers cannot be had.
  bool Init();

  // Samples [0, frames) of each channel's pin samples of the given pin format (the same
  // pointer twice for mono), frame `first` of the file onwards.
  void Feed(void* const (&pins)[2], uint32_t format, int64_t frames, int64_t first);

  // The whole file has been fed: frames in all.
  void Finish(int64_t frames);

 private:
  void CompleteWindow(int64_t end);

  const MeterSettings& s_;
  const int32_t rate_;
  const bool keepWindows_;
  FileReport* report_;
  quelmar::BlockProcessor processor_;
  quelmar::LevelDetector detectors_[2];
  quelmar::LevelRecord levels_;
  ClipLocator locator_;
  std::vector<int64_t> clipStarts_[2];
  double peakMax_[2];
  double rmsMax_[2];
  bool windowSeen_ = false;
  int32_t intoWindow_ = 0;
};

}  // namespace analyzer
