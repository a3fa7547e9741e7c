#pragma once
// The level texts the host reads as item data, formatted with "." whatever locale the
// host process has set, and the rule they share with the panel's readouts.
#include <cstddef>

namespace quelmar {

// The value a level text with one decimal shows: a level that rounds to zero is +0.0,
// so that no text reads "-0.0"; any other level (NaN included) as it is.
double LevelForOneDecimal(double level) noexcept;

// "L: %.1f  R: %.1f"; always zero-terminated within size bytes.
void FormatLevelPair(char* text, size_t size, double left, double right) noexcept;

}  // namespace quelmar
