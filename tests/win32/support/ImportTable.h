#pragma once
// One loaded module's import address table, for test counters that send the module's
// calls into other DLLs through wrappers of their own. The table walks the module's
// import descriptors and points entries elsewhere, lifting the page protection around
// each write; the destructor puts back every entry it changed.
//
// Only descriptors with a name table are walked: without it the bound addresses cannot
// be told apart.
//
// Threads: walk, redirect and restore while no other thread is inside the module; the
// entries themselves are single pointer writes, which a caller reads whole.
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

namespace quelmar_test {

class ImportTable {
 public:
  struct Import {
    const char* dll;       // as the module names it, such as "KERNEL32.dll"
    const char* function;  // null for an import by ordinal
    unsigned ordinal;      // for an import by ordinal, else 0
    void** slot;           // the entry the module calls through
  };

  explicit ImportTable(HMODULE module);
  ~ImportTable();
  ImportTable(const ImportTable&) = delete;
  ImportTable& operator=(const ImportTable&) = delete;

  // Calls visit for every import, in table order.
  void ForEach(const std::function<void(const Import&)>& visit) const;

  // Points one entry at target. Restore gives it back the value it had first.
  void Redirect(void** slot, void* target);

  // Points every entry of dll!function (the DLL's name compared without case) at
  // wrapper, first storing the entry's value in *real, and returns how many entries
  // changed. Both having one type keeps a wrapper's signature that of the real one.
  template <typename Function>
  int Redirect(const char* dll, const char* function, Function wrapper, Function* real) {
    return RedirectByName(dll, function, reinterpret_cast<void*>(wrapper),
                          reinterpret_cast<void**>(real));
  }

  // Puts back every entry redirected since the last Restore, newest first.
  void Restore();

  // An entry's value now, read afresh from memory.
  static void* Read(void** slot);

 private:
  int RedirectByName(const char* dll, const char* function, void* wrapper, void** real);

  HMODULE module_;
  std::vector<std::pair<void**, void*>> saved_;  // each changed entry and its old value
};

}  // namespace quelmar_test
