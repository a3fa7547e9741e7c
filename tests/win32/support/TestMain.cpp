#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "support/TestEnvironment.h"

namespace {

// A crash in the DLL would start Wine's debugger, which waits for ever without a
// terminal; report it and end the process instead, so that CTest sees a failure.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  char text[512];
  const int n = std::snprintf(
      text, sizeof text, "\n*** crashed in %s.%s: exception 0x%08lX at %p\n",
      test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
      static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
      info->ExceptionRecord->ExceptionAddress);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, n > 0 ? static_cast<DWORD>(n) : 0, &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  testing::InitGoogleTest(&argc, argv);
  if (!testenv::ParseArguments(argc, argv)) return 2;
  return RUN_ALL_TESTS();
}
