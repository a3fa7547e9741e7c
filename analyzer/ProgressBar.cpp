/*
 * Draws progress in place on one terminal line: Show prints what Line builds over the previous
 * text, and Clear erases it. shown_ records that a bar is up, so Clear writes nothing otherwise.
 */
#include "analyzer/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace analyzer {

namespace {

constexpr int kBarWidth = 40;

std::string Minutes(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string ProgressBar::Line(double fraction, double elapsedSeconds, int barWidth) {
  // clamp would let NaN through, so it becomes 0 first; filled then stays within 0 and barWidth.
  fraction = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
  char tail[64];
  // Time left from the pace so far; unknown until some of the work is done.
  if (fraction > 0.01 && elapsedSeconds > 0.5) {
    // A quarter done after 30 s gives 30 * 0.75 / 0.25 = 90, shown as "1:30 left".
    const double left = elapsedSeconds * (1.0 - fraction) / fraction;
    std::snprintf(tail, sizeof tail, " %3d%%  %s left", static_cast<int>(fraction * 100.0),
                  Minutes(left).c_str());
  } else {
    std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(fraction * 100.0));
  }
  const int filled = static_cast<int>(fraction * barWidth);
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(barWidth - filled), '.') + "]" + tail;
}

void ProgressBar::Show(double fraction, std::chrono::duration<double> elapsed) {
  if (!enabled_) return;
  // The erase after the text removes what a longer earlier line leaves.
  std::fprintf(out_, "\r%s\033[K", Line(fraction, elapsed.count(), kBarWidth).c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace analyzer
