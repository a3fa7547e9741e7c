#pragma once
// Measures one file as the plug-in measures what a host plays to it: blocks of the
// file's samples, scaled so that its full scale is the range's, go through the
// plug-in's BlockProcessor into its two LevelDetectors and LevelRecord. A block ends
// where a window does, so the smoothed levels are read after every window.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "analyzer/FileReport.h"
#include "analyzer/Options.h"
#include "settings/SavedState.h"

namespace analyzer {

class FileAnalysis {
 public:
  struct Setup {
    int range = 16;
    std::optional<quelmar::SavedState> state;
    MeterOverrides overrides;
    bool keepWindows = false;
  };

  // Frames measured and frames the files opened so far hold, for a progress bar: any
  // thread may read them while Measure runs.
  struct Progress {
    std::atomic<int64_t> framesDone{0};
    std::atomic<int64_t> framesOpened{0};
    std::atomic<int32_t> filesOpened{0};
  };

  explicit FileAnalysis(const Setup& setup) : setup_(setup) {}

  // The report of one file; a file that cannot be measured has its error set.
  FileReport Measure(const std::string& path, Progress* progress) const;

 private:
  const Setup& setup_;
};

}  // namespace analyzer
