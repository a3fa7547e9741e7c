#pragma once
// The level texts the host reads as item data, formatted with "." whatever locale the
// host process has set.
#include <cstddef>

namespace quelmar {

// "L: %.1f  R: %.1f"; always zero-terminated within size bytes.
void FormatLevelPair(char* text, size_t size, double left, double right) noexcept;

}  // namespace quelmar
