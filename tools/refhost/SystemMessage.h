#pragma once
// The system's own text for a Win32 error code, with the number after it.
#include <string>

namespace refhost {

// "The system cannot find the path specified (error 3)"; "error 3" when the system has
// no text for the code.
std::string SystemMessage(unsigned long code);

}  // namespace refhost
