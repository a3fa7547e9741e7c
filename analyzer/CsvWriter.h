#pragma once
// The smoothed levels after every completed window, one row each: the time of the
// window's end and both channels' peak and RMS, at full precision. With several files
// a column "file" follows.
#include <cstdio>

#include "analyzer/FileReport.h"

namespace analyzer {

class CsvWriter {
 public:
  CsvWriter(std::FILE* out, bool withFile) : out_(out), withFile_(withFile) {}
  void Header();
  void Add(const FileReport& report);

 private:
  std::FILE* out_;
  bool withFile_;
};

}  // namespace analyzer
