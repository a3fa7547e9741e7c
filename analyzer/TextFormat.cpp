/*
 * Turns numbers into report text; Fixed and Exact use to_chars, which ignores the locale.
 */
#include "analyzer/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace analyzer {

std::string TextFormat::Time(double seconds) {
  // Rounding comes before the split, so that a carry reaches the minutes: 59.9996 s is 60000 ms
  // and reads "0:01:00.000".
  const int64_t ms = std::llround(seconds * 1000.0);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string TextFormat::Fixed(double value, int decimals) {
  if (std::isnan(value)) return "-";
  // A level that rounds to zero reads "0.00", never "-0.00".
  const double limit = 0.5 * std::pow(10.0, -decimals);
  // With two decimals the limit is 0.005, so -0.004 becomes 0; -0.0 is caught too.
  if (value > -limit && value <= 0.0) value = 0.0;
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

std::string TextFormat::Exact(double value) {
  if (!std::isfinite(value)) return "null";
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating null, so r.ptr marks the end.
  return std::string(text, r.ptr);
}

}  // namespace analyzer
