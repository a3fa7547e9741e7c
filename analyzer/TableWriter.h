#pragma once
// The default report: a few lines per file, a row per channel.
#include <cstdio>

#include "analyzer/FileReport.h"

namespace analyzer {

class TableWriter {
 public:
  static void Write(std::FILE* out, const FileReport& report);
};

}  // namespace analyzer
