#pragma once
// Counts what one loaded module (the plug-in DLL) makes and gives back, for leak tests
// under Wine, whose GetGuiResources always answers 0. While a counter lives, the
// module's import address table sends the creators and destroyers of USER, GDI, GDI+
// and the C runtime's heap through counting wrappers; the destructor puts the real
// entries back. GDI and GDI+ objects are counted by a GdiObjectCounter on the module,
// so neither that counter nor a second one of these can be installed meanwhile.
//
// Counted per handle: windows, timers (window and identifier), window properties,
// registered window classes (by name), window device contexts, GDI objects, GDI+
// objects and GDI+ start-up tokens, and heap blocks with their bytes. A window that
// dies with its parent, and a timer or property of a window that no longer exists, is
// gone even though the module never said so: those are counted as live only while
// their window exists. Heap blocks include what the runtime inside the module keeps
// for good on first use (per thread: the exception-handling globals). Only calls
// made by the module itself are seen, not what system libraries make on its behalf
// (the list of a combo box, the brushes of an edit).
//
// Threads: the wrappers take the counter's lock, so the module may call them from any
// thread; install and remove the counter while no other thread is inside the module.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "support/GdiObjectCounter.h"
#include "support/ImportTable.h"

namespace quelmar_test {

class DllResourceCounter {
 public:
  struct Live {
    int windows = 0;
    int timers = 0;
    int properties = 0;
    int classes = 0;
    int windowDcs = 0;
    int gdi = 0;
    int gdiplus = 0;
    int gdiplusTokens = 0;
    int heapBlocks = 0;
    size_t heapBytes = 0;
    // Nothing at all; and no handle of any kind (heap blocks aside).
    bool none() const;
    bool noHandles() const;
    std::string Describe() const;
  };

  explicit DllResourceCounter(HMODULE module);
  ~DllResourceCounter();
  DllResourceCounter(const DllResourceCounter&) = delete;
  DllResourceCounter& operator=(const DllResourceCounter&) = delete;

  // What the module made since the counter was installed and still holds.
  Live live() const;
  // Calls of one import by its name, successful or not.
  int calls(const std::string& function) const;
  // Whether the module imports the function and its entry was redirected.
  bool hooked(const std::string& function) const;
  // Whether this counter is the one installed (one at a time per process).
  bool installed() const;

  // The books the wrappers keep, under their own lock; defined with the wrappers.
  struct Tally;

 private:
  std::unique_ptr<Tally> tally_;
  ImportTable table_;
  std::set<std::string> hooked_;
  GdiObjectCounter gdi_;
};

}  // namespace quelmar_test
