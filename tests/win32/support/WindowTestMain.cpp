// The window tests' main: the windows register their classes with this program's
// module (it carries the icon resource too), and GDI+ runs for the whole program, as
// the panel keeps it running for its controls.
#include <windows.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
#include <gtest/gtest.h>

#include "host/Module.h"

int main(int argc, char** argv) {
  quelmar::SetModuleInstance(GetModuleHandleA(nullptr));
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  Gdiplus::GdiplusShutdown(token);
  return result;
}
