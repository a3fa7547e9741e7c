#include <windows.h>

#include "host/Module.h"

// Keeps the module handle on every notification; the window code registers its
// classes with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  quelmar::SetModuleInstance(instance);
  return TRUE;
}
