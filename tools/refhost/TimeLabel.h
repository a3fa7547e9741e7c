#pragma once
// The time labels of the readings. Up to 999.99 s a label reads as seconds ("  1.00 s",
// as wide as "999.99 s"); a programme that runs longer labels every reading as
// h:mm:ss.cc ("0:00:01.00" up to "1:00:00.00"), so that the column keeps one width
// from the first line to the last and the labels do not change their form midway.
#include <cstdint>
#include <string>

namespace refhost {

class TimeLabel {
 public:
  // endSeconds is the time of the last reading, which sets the form and the width.
  explicit TimeLabel(double endSeconds);

  std::string Format(double seconds) const;
  bool clockForm() const noexcept { return clock_; }

 private:
  bool clock_ = false;
  int hourDigits_ = 1;
};

}  // namespace refhost
