#pragma once
// Numbers and times as the reports write them, in the C locale whatever the user's.
#include <string>

namespace analyzer {

class TextFormat {
 public:
  // h:mm:ss.mmm, rounded to the millisecond.
  static std::string Time(double seconds);
  // Fixed with the given decimals; "-" for NaN.
  static std::string Fixed(double value, int decimals);
  // The shortest text that reads back as the same double; "null" for NaN and infinities.
  static std::string Exact(double value);
};

}  // namespace analyzer
