#include "host/RuntimeRelease.h"

#include <windows.h>

#include <cerrno>

namespace __gnu_cxx {
// libstdc++'s own hook for giving back its emergency exception pool.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace quelmar {

void ReleaseRuntimeOnUnload() noexcept { __gnu_cxx::__freeres(); }

}  // namespace quelmar

// winpthreads' pthread_once_t is a long, zero before the first call, as an INIT_ONCE is.
static_assert(sizeof(long) == sizeof(INIT_ONCE), "a once flag must hold an INIT_ONCE");

// Every pthread_once in the module (libgcc's unwinder and emulated TLS, libstdc++) comes
// here through --wrap=pthread_once. The routine runs in this frame, not in a system
// callback, so an exception from it (std::call_once's callable may throw) unwinds through
// code with unwind tables; a routine that throws counts as not run, and the next caller
// runs it, as pthread_once does for a cancelled one.
extern "C" int __wrap_pthread_once(long* once, void (*routine)()) {
  auto* flag = reinterpret_cast<INIT_ONCE*>(once);
  BOOL pending = FALSE;
  if (!InitOnceBeginInitialize(flag, 0, &pending, nullptr)) return EINVAL;
  if (!pending) return 0;
  try {
    routine();
  } catch (...) {
    InitOnceComplete(flag, INIT_ONCE_INIT_FAILED, nullptr);
    throw;
  }
  InitOnceComplete(flag, 0, nullptr);
  return 0;
}
