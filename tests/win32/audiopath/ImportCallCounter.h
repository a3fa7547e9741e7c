#pragma once
// Counts every call a module makes through its import table. Each imported function's
// entry is pointed at a small thunk that increments the function's counter and jumps on
// to the real function, touching neither the stack nor any register but the flags, so
// it serves every calling convention. The destructor puts the real entries back.
//
// Only calls through the import table are seen: everything the module reaches in
// another DLL, its C runtime's heap and locks included, since MinGW links msvcrt
// dynamically. Code linked into the module itself is counted at the imports it makes.
//
// Threads: counting is safe from any thread; install, read and remove on one.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/ImportTable.h"

namespace audiopath {

class ImportCallCounter {
 public:
  explicit ImportCallCounter(void* module);
  ~ImportCallCounter();
  ImportCallCounter(const ImportCallCounter&) = delete;
  ImportCallCounter& operator=(const ImportCallCounter&) = delete;

  // Number of import entries redirected.
  size_t hooked() const { return names_.size(); }
  // Whether the module imports the function ("KERNEL32.dll", "HeapAlloc"; the DLL's
  // name compared without case).
  bool Imports(const std::string& dll, const std::string& function) const;
  void Reset();
  // The functions called since the last Reset, as "dll!function", with their counts.
  std::map<std::string, long> Calls() const;

 private:
  struct Entry {
    void** slot;
    void* real;
  };
  std::vector<std::string> names_;  // "dll!function", in entry order
  std::vector<Entry> entries_;
  quelmar_test::ImportTable table_;
  void* thunks_ = nullptr;  // executable code, one thunk per entry
  volatile long* counters_ = nullptr;
  void** reals_ = nullptr;  // where each thunk jumps through
};

}  // namespace audiopath
