// The soak program: a seeded random walk over the real DLL under Wine.
//   quelmar_soak --quelmar-dll=PATH [--seed=N] [--seconds=S]
// Without a seed it takes one from the clock and prints it; the exit code is 0 when the
// walk survived with every check passed, 1 when a check failed, 2 on bad arguments, 3 on
// a crash.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "refhost/EffectLibrary.h"
#include "stress/SoakWalk.h"

namespace {

quelmar_test::SoakWalk* walk = nullptr;

// A crash would otherwise start Wine's debugger; say where the walk was and end.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  char text[768];
  const int n =
      std::snprintf(text, sizeof text,
                    "\nsoak: CRASHED with seed %u at step %lld (%s): exception 0x%08lX at %p\n",
                    walk != nullptr ? walk->seed() : 0u,
                    walk != nullptr ? static_cast<long long>(walk->step()) : 0LL,
                    walk != nullptr ? walk->doing().c_str() : "?",
                    static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                    info->ExceptionRecord->ExceptionAddress);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n > 0 ? static_cast<DWORD>(n) : 0, &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

bool Value(const std::string& arg, const char* name, std::string* value) {
  const std::string prefix = std::string("--") + name + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  *value = arg.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  std::string dll;
  uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  double seconds = 60.0;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (Value(argv[i], "quelmar-dll", &value)) {
      dll = value;
    } else if (Value(argv[i], "seed", &value)) {
      seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (Value(argv[i], "seconds", &value)) {
      seconds = std::strtod(value.c_str(), nullptr);
    } else {
      std::fprintf(stderr, "usage: quelmar_soak --quelmar-dll=PATH [--seed=N] [--seconds=S]\n");
      return 2;
    }
  }
  refhost::EffectLibrary library;
  if (dll.empty() || !library.Open(dll)) {
    std::fprintf(stderr, "soak: cannot load the DLL \"%s\": %s\n", dll.c_str(),
                 library.error().c_str());
    return 2;
  }
  bool passed = false;
  {
    quelmar_test::SoakWalk soak(library, seed);
    walk = &soak;
    passed = soak.Run(seconds);
    walk = nullptr;
  }
  std::fflush(stdout);
  return passed ? 0 : 1;
}
