/*
 * Prints times either as seconds or as a clock; the constructor settles the form and the hour
 * width from the last time, and Format follows them.
 */
#include "refhost/TimeLabel.h"

#include <cmath>
#include <cstdio>

namespace refhost {

namespace {

// Zero, negative and NaN times fail the comparison and become 0.
int64_t Centiseconds(double seconds) {
  return seconds > 0.0 ? static_cast<int64_t>(std::llround(seconds * 100.0)) : 0;
}

constexpr int64_t kCentisecondsPerHour = 360000;

}  // namespace

TimeLabel::TimeLabel(double endSeconds) {
  // As printed: 999.996 s reads 1000.00 and so takes the long form.
  char text[48];
  clock_ = std::snprintf(text, sizeof text, "%.2f", endSeconds) > 6;
  const int64_t end = Centiseconds(endSeconds);
  // 36000 s is 10 hours: one pass, two digits.
  for (int64_t hours = end / kCentisecondsPerHour; hours >= 10; hours /= 10) ++hourDigits_;
}

std::string TimeLabel::Format(double seconds) const {
  char text[48];
  if (!clock_) {
    std::snprintf(text, sizeof text, "%6.2f s", seconds);
  } else {
    const int64_t cs = Centiseconds(seconds);
    // 3661.5 s is 366150 centiseconds and prints 1:01:01.50.
    std::snprintf(text, sizeof text, "%*lld:%02lld:%02lld.%02lld", hourDigits_,
                  static_cast<long long>(cs / kCentisecondsPerHour),
                  static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                  static_cast<long long>(cs % 100));
  }
  return text;
}

}  // namespace refhost
