#pragma once
// A progress bar on one line of standard error: a bar, the percentage and the time
// left, redrawn in place. Only on a terminal, and not with --quiet.
#include <chrono>
#include <cstdio>
#include <string>

namespace analyzer {

class ProgressBar {
 public:
  ProgressBar(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
  // fraction from 0 to 1 of the work, done in elapsed so far.
  void Show(double fraction, std::chrono::duration<double> elapsed);
  // Takes the bar off its line, so that other output starts on a clean one.
  void Clear();

  // The line drawn for a fraction and an elapsed time, with a bar of barWidth marks.
  static std::string Line(double fraction, double elapsedSeconds, int barWidth);

 private:
  std::FILE* out_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace analyzer
