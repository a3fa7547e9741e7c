#pragma once
// Counts the GDI and GDI+ objects that a module makes and deletes, for leak tests under
// Wine, whose GetGuiResources always answers 0. While a counter lives, the module's
// import address table sends the creators and deleters of gdi32 and of the GDI+ flat
// API through counting wrappers; the destructor puts the real entries back. The module
// is the program itself unless another one is given (DllResourceCounter gives the DLL).
//
// Only calls made by the module's own code are seen (the toolkit is linked into it
// statically), not what system libraries make for themselves, such as the brushes of
// an EDIT control. Handles are counted one by one, so deleting a handle that was made
// before the counter existed, or that is not an object at all, changes nothing.
//
// A function that was already running when the counter was installed may go on with
// the real address, which the compiler is free to keep in a register.
//
// Threads: one counter at a time in the process, whichever module it watches. The
// wrappers take the counter's lock, so the module may call them from any thread;
// install and remove the counter while no other thread is inside the module.
#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "support/ImportTable.h"

namespace quelmar_test {

class GdiObjectCounter {
 public:
  // Counts the program's own calls.
  GdiObjectCounter();
  // Counts the calls of one loaded module; a null module counts nothing.
  explicit GdiObjectCounter(HMODULE module);
  ~GdiObjectCounter();
  GdiObjectCounter(const GdiObjectCounter&) = delete;
  GdiObjectCounter& operator=(const GdiObjectCounter&) = delete;

  // Objects made since the counter was installed and not deleted yet.
  int liveGdi() const;
  int liveGdiplus() const;
  // Calls of one creator or deleter, by its exported name, successful or not.
  int calls(const std::string& function) const;
  // Whether the module imports the function and its entry was redirected.
  bool hooked(const std::string& function) const;
  // Whether this counter is the one installed.
  bool installed() const;

 private:
  friend struct GdiCounting;
  int Live(const std::map<const void*, int>& objects) const;

  mutable CRITICAL_SECTION lock_;
  ImportTable table_;
  std::set<std::string> hooked_;
  std::map<const void*, int> gdi_;
  std::map<const void*, int> gdiplus_;
  std::map<std::string, int> calls_;
};

// Where the program's import entry for a function now leads; null when the program
// does not import it.
const void* ImportEntry(const char* dll, const char* function);

}  // namespace quelmar_test
