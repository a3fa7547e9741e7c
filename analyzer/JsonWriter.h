#pragma once
// The summary as JSON: {"files": [...]}, one object per file in the order given, written
// as each file's report comes.
#include <cstdio>

#include "analyzer/FileReport.h"

namespace analyzer {

class JsonWriter {
 public:
  explicit JsonWriter(std::FILE* out) : out_(out) {}
  void Begin();
  void Add(const FileReport& report);
  void End();

 private:
  std::FILE* out_;
  bool first_ = true;
};

}  // namespace analyzer
