#include "host/ItemText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quelmar {

namespace {

// Appends s to [*pos, end), keeping room for the terminator.
void Append(char*& pos, char* end, const char* s) noexcept {
  const size_t n = std::min(std::strlen(s), static_cast<size_t>(end - pos));
  std::memcpy(pos, s, n);
  pos += n;
}

void AppendLevel(char*& pos, char* end, double value) noexcept {
  // to_chars never consults the locale, unlike printf in the host's C runtime.
  const auto result =
      std::to_chars(pos, end, LevelForOneDecimal(value), std::chars_format::fixed, 1);
  if (result.ec == std::errc()) pos = result.ptr;
}

}  // namespace

double LevelForOneDecimal(double level) noexcept {
  // The double nearest -0.05 lies just below it and rounds to -0.1; everything above it
  // up to -0.0 rounds to a signed zero.
  return level > -0.05 && level <= 0.0 ? 0.0 : level;
}

void FormatLevelPair(char* text, size_t size, double left, double right) noexcept {
  if (text == nullptr || size == 0) return;
  char* pos = text;
  char* end = text + size - 1;
  Append(pos, end, "L: ");
  AppendLevel(pos, end, left);
  Append(pos, end, "  R: ");
  AppendLevel(pos, end, right);
  *pos = '\0';
}

}  // namespace quelmar
