#pragma once
// Counts the GDI and GDI+ objects that this program makes and deletes, for leak tests
// under Wine, whose GetGuiResources always answers 0. While a counter lives, the
// program's import address table sends the creators and deleters of gdi32 and of the
// GDI+ flat API through counting wrappers; the destructor puts the real entries back.
//
// Only calls made by the program's own code are seen (the toolkit is linked in
// statically), not what system libraries make for themselves, such as the brushes of
// an EDIT control. Handles are counted one by one, so deleting a handle that was made
// before the counter existed, or that is not an object at all, changes nothing.
//
// A function that was already running when the counter was installed may go on with
// the real address, which the compiler is free to keep in a register.
//
// Threads: one counter at a time, used on one thread.
#include <map>
#include <string>

namespace quelmar_test {

class GdiObjectCounter {
 public:
  GdiObjectCounter();
  ~GdiObjectCounter();
  GdiObjectCounter(const GdiObjectCounter&) = delete;
  GdiObjectCounter& operator=(const GdiObjectCounter&) = delete;

  // Objects made since the counter was installed and not deleted yet.
  int liveGdi() const { return Live(gdi_); }
  int liveGdiplus() const { return Live(gdiplus_); }
  // Calls of one creator or deleter, by its exported name, successful or not.
  int calls(const std::string& function) const;
  // Whether the program imports the function and its entry was redirected.
  bool hooked(const std::string& function) const;

 private:
  friend struct GdiCounting;
  static int Live(const std::map<const void*, int>& objects);

  std::map<const void*, int> gdi_;
  std::map<const void*, int> gdiplus_;
  std::map<std::string, int> calls_;
};

// Where the program's import entry for a function now leads; null when the program
// does not import it.
const void* ImportEntry(const char* dll, const char* function);

}  // namespace quelmar_test
