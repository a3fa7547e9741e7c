#pragma once
// Measures one file as the plug-in measures what a host plays to it: decodes it,
// scales its samples so that its full scale is the range's, hands them to a FileMeter
// and, beside it, takes the file's own sample peak and plain RMS.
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
