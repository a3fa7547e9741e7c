#pragma once
// Finds where in a block the clips that the plug-in's clip counter counted began. The
// counter reports only a count per block, so the block is fed again, one sample at a
// time, through a BlockProcessor of its own that continues the run the block started
// with: the same rule finds the same clips, at the sample that completes each run.
#include <cstdint>
#include <vector>

#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace analyzer {

class ClipLocator {
 public:
  ClipLocator();

  // Samples [0, count) of one channel's pin, the first of them frame firstFrame of the
  // file; runBefore samples already ran at the clip level before it. Appends the first
  // frame of each clip's run to starts, up to limit entries.
  void Locate(const quelmar::PinBuffer& pin, int32_t runBefore, int64_t firstFrame,
              double rangeLargest, int32_t clipRun, size_t limit, std::vector<int64_t>* starts);

  // How many of the pin's first samples reach the clip level, by the same rule: each
  // would count a clip of its own if a run of one were a clip.
  int32_t LeadingRun(const quelmar::PinBuffer& pin, double rangeLargest);

 private:
  // Feeds sample i of pin alone; whether it completed a clip.
  bool CountsAClip(const quelmar::PinBuffer& pin, int32_t i,
                   const quelmar::BlockProcessor::Settings& settings);

  quelmar::BlockProcessor processor_;
  quelmar::LevelDetector detectors_[2];  // without a window: they measure nothing
  quelmar::LevelRecord levels_;
};

}  // namespace analyzer
