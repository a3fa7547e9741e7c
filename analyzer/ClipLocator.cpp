#include "analyzer/ClipLocator.h"

#include "measure/PinBuffer.h"

namespace analyzer {

ClipLocator::ClipLocator() { processor_.Allocate(1); }

void ClipLocator::Locate(const double* samples, int32_t count, int32_t runBefore,
                         int64_t firstFrame, double rangeLargest, int32_t clipRun, size_t limit,
                         std::vector<int64_t>* starts) {
  levels_.ClearClips();
  levels_.clip[0].run.store(runBefore);
  const quelmar::BlockProcessor::Settings settings{1, rangeLargest, clipRun};
  for (int32_t i = 0; i < count && starts->size() < limit; ++i) {
    quelmar::PinBuffer pin{const_cast<double*>(samples + i), quelmar::kFormatFloat64, 0, 1, 1};
    const quelmar::PinBuffer* inputs[2] = {&pin, &pin};
    const int32_t before = levels_.GetClipCount(0);
    processor_.Process(inputs, nullptr, settings, detectors_, levels_);
    if (levels_.GetClipCount(0) != before) starts->push_back(firstFrame + i - (clipRun - 1));
  }
}

}  // namespace analyzer
