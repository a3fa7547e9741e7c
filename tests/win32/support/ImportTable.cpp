/*
 * Walks the import descriptors of a loaded PE image in memory and swaps the pointers that the
 * module calls through. RedirectByName finds its entries with the same walk as ForEach, and each
 * swap first records the slot and its old value in saved_. Restore, which the destructor also
 * runs, writes those values back and empties the list.
 */
#include "support/ImportTable.h"

#include <cstring>

namespace quelmar_test {

namespace {

// The table often lies in a read-only section once the loader has bound it.
void Write(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *static_cast<void* volatile*>(slot) = value;
  // VirtualProtect fails without a valid pointer for the old protection, so old serves again to
  // receive it.
  VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

ImportTable::ImportTable(HMODULE module) : module_(module) {}

ImportTable::~ImportTable() { Restore(); }

void ImportTable::ForEach(const std::function<void(const Import&)>& visit) const {
  if (module_ == nullptr) return;
  auto* base = reinterpret_cast<BYTE*>(module_);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    if (d->OriginalFirstThunk == 0) continue;
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    // The name table and the address table run in parallel, so both pointers advance together; a
    // zero name entry ends the pair.
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      Import import{dll, nullptr, 0, reinterpret_cast<void**>(&entries->u1.Function)};
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        import.ordinal = static_cast<unsigned>(IMAGE_ORDINAL(names->u1.Ordinal));
      } else {
        import.function = reinterpret_cast<const char*>(
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      }
      visit(import);
    }
  }
}

void ImportTable::Redirect(void** slot, void* target) {
  saved_.emplace_back(slot, Read(slot));
  Write(slot, target);
}

int ImportTable::RedirectByName(const char* dll, const char* function, void* wrapper, void** real) {
  int changed = 0;
  ForEach([&](const Import& import) {
    if (import.function == nullptr || std::strcmp(import.function, function) != 0 ||
        lstrcmpiA(import.dll, dll) != 0) {
      return;
    }
    *real = Read(import.slot);
    // *real is filled before the entry changes, so a wrapper can already forward its very first
    // call.
    Redirect(import.slot, wrapper);
    ++changed;
  });
  return changed;
}

void ImportTable::Restore() {
  // The order matters when one slot was redirected twice: going from A to B to C saves A, then B,
  // and undoing B before A leaves A in place.
  for (auto s = saved_.rbegin(); s != saved_.rend(); ++s) Write(s->first, s->second);
  saved_.clear();
}

void* ImportTable::Read(void** slot) { return *static_cast<void* volatile*>(slot); }

}  // namespace quelmar_test
