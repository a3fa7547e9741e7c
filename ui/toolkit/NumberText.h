#pragma once
// Numbers as the panel shows and reads them: always with "." as the decimal point,
// whatever locale the host process has set. No Windows header: built and tested on
// both platforms.
#include <cstdarg>
#include <cstddef>

namespace quelmar {

// vsnprintf in the C locale: writes at most size - 1 characters and a terminator
// (nothing when size is 0) and returns the length of the whole result, or -1 on a
// format error.
int FormatTextV(char* out, size_t size, const char* format, va_list args) noexcept;
int FormatText(char* out, size_t size, const char* format, ...) noexcept;

// atof in the C locale: leading white space skipped, the longest prefix that forms a
// number converted (so "12abc" reads 12 and ",5" reads 0), 0.0 when there is none.
double ParseNumber(const char* text) noexcept;

}  // namespace quelmar
