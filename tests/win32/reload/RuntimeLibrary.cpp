// A library with the same statically linked C++ run-time as the plug-in and nothing of
// the plug-in itself: strings and an exception pull in libstdc++, its unwinder and
// winpthreads. Built twice, with and without the run-time's release on unload.
#include <windows.h>

#include <stdexcept>
#include <string>

#ifdef RUNTIME_LIBRARY_RELEASES
#include "host/RuntimeRelease.h"
#endif

extern "C" __declspec(dllexport) int RuntimeLibraryDigits(int value) {
  try {
    if (value < 0) throw std::invalid_argument("negative");
    return static_cast<int>(std::to_string(value).size());
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
#ifdef RUNTIME_LIBRARY_RELEASES
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) quelmar::ReleaseRuntimeOnUnload();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
