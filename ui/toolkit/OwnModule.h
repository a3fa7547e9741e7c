#pragma once
// The module that holds the toolkit's code: the DLL in the plug-in, the program itself
// in the window tests. Window classes register under it and the class icon loads
// from it.
#include <windows.h>

namespace quelmar {

HINSTANCE OwnModule() noexcept;

}  // namespace quelmar
