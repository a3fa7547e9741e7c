#include <windows.h>

#include "host/RuntimeRelease.h"

// A host that frees the library gets back what the run-time took (reserved is null
// then; at process exit it is not). The window code finds the module itself.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) quelmar::ReleaseRuntimeOnUnload();
  return TRUE;
}
