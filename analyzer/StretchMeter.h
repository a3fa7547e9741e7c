#pragma once
// The plug-in's measurement of one stretch of a file, block by block: the pins of both
// channels go through the plug-in's BlockProcessor into its two LevelDetectors and
// LevelRecord. A block ends where a window does, and the detectors' coefficients are 0,
// so that after every window they report that window's own levels; StretchJoin smooths
// them in order. Clips are counted from a run of 0, and the leading run of clip-level
// samples is kept, for the join to continue the run the stretch before ends with.
#include <cstdint>

#include "analyzer/ClipLocator.h"
#include "analyzer/MeterSettings.h"
#include "analyzer/StretchReport.h"
#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"

namespace analyzer {

class StretchMeter {
 public:
  // Writes the windows and the clips into report, whose first frame must be set.
  StretchMeter(const MeterSettings& settings, int32_t rate, StretchReport* report)
      : s_(settings), rate_(rate), report_(report) {}

  // False when the plug-in's buffers cannot be had.
  bool Init();

  // Samples [0, frames) of each channel's pin samples of the given pin format (the same
  // pointer twice for mono), the stretch's frame `at` onwards.
  void Feed(void* const (&pins)[2], uint32_t format, int64_t frames, int64_t at);

  // The whole stretch has been fed.
  void Finish();

 private:
  const MeterSettings& s_;
  const int32_t rate_;
  StretchReport* report_;
  quelmar::BlockProcessor processor_;
  quelmar::LevelDetector detectors_[2];
  quelmar::LevelRecord levels_;
  ClipLocator locator_;
  bool leading_[2] = {true, true};  // no sample below the clip level yet
  int32_t intoWindow_ = 0;
};

}  // namespace analyzer
