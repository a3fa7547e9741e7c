#pragma once
// The program: measures the files given, several at once, and reports them in the
// order given, each as soon as it and those before it are done.
#include <cstdio>

#include "analyzer/Options.h"

namespace analyzer {

class Analyzer {
 public:
  // Reports go to out (the table, and "-" outputs), errors and progress to err.
  Analyzer(const Options& options, std::FILE* out, std::FILE* err, bool errIsTerminal)
      : options_(options), out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

  // The exit status (ExitStatus).
  int Run();

 private:
  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  bool errIsTerminal_;
};

}  // namespace analyzer
