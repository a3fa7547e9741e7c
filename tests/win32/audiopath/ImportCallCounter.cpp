#include "audiopath/ImportCallCounter.h"

#include <windows.h>

#include <cstring>

namespace audiopath {

namespace {

constexpr size_t kThunkBytes = 16;

void Write(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

ImportCallCounter::ImportCallCounter(void* module) {
  auto* base = static_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    if (d->OriginalFirstThunk == 0) continue;  // without names the entries cannot be told apart
    const std::string dll = reinterpret_cast<const char*>(base + d->Name);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++bound) {
      std::string function;
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        function = "#" + std::to_string(IMAGE_ORDINAL(names->u1.Ordinal));
      } else {
        function = reinterpret_cast<const char*>(
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      }
      auto** slot = reinterpret_cast<void**>(&bound->u1.Function);
      names_.push_back(dll + "!" + function);
      entries_.push_back(Entry{slot, *slot});
    }
  }
  const size_t n = entries_.size();
  if (n == 0) return;
  counters_ = new long[n]();
  reals_ = new void*[n];
  thunks_ = VirtualAlloc(nullptr, n * kThunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  auto* code = static_cast<uint8_t*>(thunks_);
  for (size_t i = 0; i < n; ++i) {
    reals_[i] = entries_[i].real;
    uint8_t* t = code + i * kThunkBytes;
    const auto counter = reinterpret_cast<uint32_t>(&counters_[i]);
    const auto real = reinterpret_cast<uint32_t>(&reals_[i]);
    // lock inc dword [counter]
    t[0] = 0xF0; t[1] = 0xFF; t[2] = 0x05;
    std::memcpy(t + 3, &counter, 4);
    // jmp dword [real]
    t[7] = 0xFF; t[8] = 0x25;
    std::memcpy(t + 9, &real, 4);
    t[13] = t[14] = t[15] = 0xCC;
  }
  FlushInstructionCache(GetCurrentProcess(), thunks_, n * kThunkBytes);
  for (size_t i = 0; i < n; ++i) Write(entries_[i].slot, code + i * kThunkBytes);
}

ImportCallCounter::~ImportCallCounter() {
  for (const Entry& e : entries_) Write(e.slot, e.real);
  // A caller that kept an entry's old value may still come through a thunk: the thunks,
  // their counters and their jump targets stay for the rest of the program.
}

bool ImportCallCounter::Imports(const std::string& dll, const std::string& function) const {
  const std::string wanted = Lower(dll) + "!" + function;
  for (const std::string& name : names_) {
    const size_t bang = name.find('!');
    if (Lower(name.substr(0, bang)) + name.substr(bang) == wanted) return true;
  }
  return false;
}

void ImportCallCounter::Reset() {
  for (size_t i = 0; i < entries_.size(); ++i) InterlockedExchange(&counters_[i], 0);
}

std::map<std::string, long> ImportCallCounter::Calls() const {
  std::map<std::string, long> calls;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const long n = counters_[i];
    if (n != 0) calls[names_[i]] += n;
  }
  return calls;
}

}  // namespace audiopath
