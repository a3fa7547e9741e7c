#pragma once
// The system's own text for a Win32 error code, with the number after it.
#include <string>

namespace refhost {

// "The system cannot find the path specified (error 3)"; "error 3" when the system has
// no text for the code. Some texts name what failed as "%1" ("%1 is not a valid Win32
// application"): insert takes its place, so that the text reads whole.
std::string SystemMessage(unsigned long code, const std::string& insert = "");

}  // namespace refhost
