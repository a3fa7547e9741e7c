#pragma once
// Runs the built quelmar-analyze with arguments, as a user would, and keeps what it
// printed and its exit status.
#include <string>
#include <vector>

namespace analyzertest {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The program's path comes from the build (QUELMAR_ANALYZER).
ProgramRun RunAnalyzer(const std::vector<std::string>& args);

// In a child process: runs the program with args in place of the child, with the
// standard streams the child has.
[[noreturn]] void ExecAnalyzer(const std::vector<std::string>& args);

bool Contains(const std::string& text, const std::string& part);

}  // namespace analyzertest
