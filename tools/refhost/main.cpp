#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "refhost/CommandLine.h"
#include "refhost/RefHost.h"

namespace {

// An effect that crashes would otherwise bring up the system's debugger, which under
// Wine without a terminal waits for ever.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, "refhost: crashed: exception 0x%08lX at %p\n",
                              static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                              info->ExceptionRecord->ExceptionAddress);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, n > 0 ? static_cast<DWORD>(n) : 0, &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), refhost::kExitFailure);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  refhost::RefHost host(std::cout, std::cerr);
  return host.Run(args);
}
