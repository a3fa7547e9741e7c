#include "ui/toolkit/NumberText.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

namespace quelmar {

namespace {

#ifdef _WIN32
using CLocale = _locale_t;
// Made once and kept for the life of the process: the panel formats numbers on every
// refresh, and a locale object is costly to make. Should it fail to be made, the
// calls below fall back to the process locale rather than fail.
CLocale NumericCLocale() noexcept {
  static const CLocale locale = _create_locale(LC_NUMERIC, "C");
  return locale;
}
#else
using CLocale = locale_t;
CLocale NumericCLocale() noexcept {
  static const CLocale locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return locale;
}
#endif

}  // namespace

int FormatTextV(char* out, size_t size, const char* format, va_list args) noexcept {
  if (format == nullptr) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return -1;
  }
  if (out == nullptr) size = 0;
#ifdef _WIN32
  // msvcrt's _vsnprintf_l neither terminates a truncated result nor tells its full
  // length, so the length comes from _vscprintf_l and the terminator from us.
  va_list counting;
  va_copy(counting, args);
  const int length = _vscprintf_l(format, NumericCLocale(), counting);
  va_end(counting);
  if (size == 0) return length;
  if (length < 0) {
    out[0] = '\0';
    return length;
  }
  const size_t room = size - 1;
  _vsnprintf_l(out, room, format, NumericCLocale(), args);
  out[static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room] = '\0';
  return length;
#else
  // glibc's vsnprintf has no locale argument: switch this thread's numeric locale for
  // the call and put back whatever the thread had, the global locale included.
  const CLocale c = NumericCLocale();
  const locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : nullptr;
  const int length = std::vsnprintf(out, size, format, args);
  if (previous != nullptr) uselocale(previous);
  if (length < 0 && size > 0) out[0] = '\0';
  return length;
#endif
}

int FormatText(char* out, size_t size, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const int length = FormatTextV(out, size, format, args);
  va_end(args);
  return length;
}

double ParseNumber(const char* text) noexcept {
  if (text == nullptr) return 0.0;
  const CLocale c = NumericCLocale();
#ifdef _WIN32
  return c != nullptr ? _atof_l(text, c) : std::atof(text);
#else
  return c != static_cast<locale_t>(0) ? strtod_l(text, nullptr, c) : std::atof(text);
#endif
}

}  // namespace quelmar
