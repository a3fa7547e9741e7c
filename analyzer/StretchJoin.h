#pragma once
// Joins the stretches of one file, measured side by side, into its report as one
// reading from start to end would have made it: the windows' own levels smoothed in
// order by a detector with the file's coefficients, each clip run continued from the
// run the stretch before ends with, the plain sums added in the order read.
#include <vector>

#include "analyzer/FileReport.h"
#include "analyzer/StretchReport.h"

namespace analyzer {

class StretchJoin {
 public:
  // report has its settings and sample rate set; stretches are in order, each starting
  // where the one before ends, and measured without an error.
  static void Join(const std::vector<StretchReport>& stretches, bool keepWindows,
                   FileReport* report);
};

}  // namespace analyzer
