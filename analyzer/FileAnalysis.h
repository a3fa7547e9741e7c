#pragma once
// Measures one file as the plug-in measures what a host plays to it: decodes it,
// scales its samples so that its full scale is the range's, hands them to the plug-in's
// measurement and, beside it, takes the file's own sample peak and plain RMS.
//
// A file whose frames can be sought exactly is measured in stretches of whole windows,
// which several threads may measure at once; StretchJoin puts them together as one
// reading from start to end would have, to the last bit.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/AudioFile.h"
#include "analyzer/FileReport.h"
#include "analyzer/Options.h"
#include "analyzer/StretchReport.h"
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
  // thread may read them while the files are measured.
  struct Progress {
    std::atomic<int64_t> framesDone{0};
    std::atomic<int64_t> framesOpened{0};
    std::atomic<int32_t> filesOpened{0};
  };

  // A file opened: what its report knows so far (its error, when it cannot be
  // measured) and where its stretches start; the last one runs to the end.
  struct Plan {
    FileReport report;
    std::vector<int64_t> starts;
    bool sixteenBit = false;
    int64_t frames = 0;        // what the file says it holds
    bool exactLength = false;  // a file that decodes to fewer frames is damaged
    // Open, at its first frame, for the first stretch: a pipe can be opened only once.
    std::unique_ptr<AudioFile> file;
  };

  explicit FileAnalysis(const Setup& setup) : setup_(setup) {}

  Plan Open(const std::string& path, Progress* progress) const;
  // Stretch index of an opened file that has no error. Stretches of one plan may be
  // measured on several threads at once.
  StretchReport MeasureStretch(Plan& plan, size_t index, Progress* progress) const;
  // The file's report from all its stretches. Where a stretch could not be measured the
  // file is read again from the start as one, so that what is reported is what one
  // reading finds.
  FileReport Join(Plan plan, std::vector<StretchReport> stretches, Progress* progress) const;

  // Frames per stretch: about 2^20 (24 s at 44.1 kHz), a whole number of windows and of
  // the reads in which samples other than 16-bit ones are decoded.
  static int64_t StretchFrames(int32_t windowSamples) noexcept;

 private:
  StretchReport MeasureRange(Plan& plan, int64_t first, int64_t end, Progress* progress) const;

  const Setup& setup_;
};

}  // namespace analyzer
