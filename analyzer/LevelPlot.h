#pragma once
// The levels of one file over time as a PNG, drawn with cairo: the zones of the meter
// as bands (red above the alarm level, yellow above the warning level, green above the
// minimum), both channels' peak and RMS, a mark where a clip was counted, and time and
// dB axes with their labels.
#include <string>

#include "analyzer/FileReport.h"

namespace analyzer {

class LevelPlot {
 public:
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 520;

  // False, with error set, when the picture cannot be written.
  static bool Draw(const FileReport& report, const std::string& path, std::string* error);
};

}  // namespace analyzer
