/*
 * Replays a pin sample by sample through a one-sample BlockProcessor and compares the clip count
 * before and after, so that a clip is tied to the sample that completes it. The run kept in
 * levels_ carries over between samples, so they must be fed in order after the reset that both
 * searches begin with.
 */
#include "analyzer/ClipLocator.h"

#include "measure/PinBuffer.h"

namespace analyzer {

ClipLocator::ClipLocator() { processor_.Allocate(1); }

bool ClipLocator::CountsAClip(const quelmar::PinBuffer& pin, int32_t i,
                              const quelmar::BlockProcessor::Settings& settings) {
  const size_t width = quelmar::BytesPerSample(quelmar::KindOf(pin.format));
  quelmar::PinBuffer one{static_cast<unsigned char*>(pin.samples) + width * static_cast<size_t>(i),
                         pin.format, 0, 1, 1};
  const quelmar::PinBuffer* inputs[2] = {&one, &one};
  const int32_t before = levels_.GetClipCount(0);
  processor_.Process(inputs, nullptr, settings, detectors_, levels_);
  return levels_.GetClipCount(0) != before;
}

void ClipLocator::Locate(const quelmar::PinBuffer& pin, int32_t runBefore, int64_t firstFrame,
                         double rangeLargest, int32_t clipRun, size_t limit,
                         std::vector<int64_t>* starts) {
  levels_.ClearClips();
  levels_.clip[0].run.store(runBefore);
  const quelmar::BlockProcessor::Settings settings{1, rangeLargest, clipRun};
  for (int32_t i = 0; i < pin.count && starts->size() < limit; ++i) {
    // With clipRun 3, a clip completed at i = 4 in a pin starting at frame 100 began at 102; a run
    // carried in can begin before firstFrame.
    if (CountsAClip(pin, i, settings)) starts->push_back(firstFrame + i - (clipRun - 1));
  }
}

int32_t ClipLocator::LeadingRun(const quelmar::PinBuffer& pin, double rangeLargest) {
  levels_.ClearClips();
  levels_.clip[0].run.store(0);
  const quelmar::BlockProcessor::Settings settings{1, rangeLargest, 1};
  int32_t i = 0;
  while (i < pin.count && CountsAClip(pin, i, settings)) ++i;
  return i;
}

}  // namespace analyzer
