#include <windows.h>

#include "host/Module.h"
#include "host/RuntimeRelease.h"

// Keeps the module handle on every notification; the window code registers its
// classes with it. A host that frees the library gets back what the run-time took
// (reserved is null then; at process exit it is not).
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  quelmar::SetModuleInstance(instance);
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) quelmar::ReleaseRuntimeOnUnload();
  return TRUE;
}
