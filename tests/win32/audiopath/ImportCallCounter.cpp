#include "audiopath/ImportCallCounter.h"

#include <cstring>

namespace audiopath {

namespace {

constexpr size_t kThunkBytes = 16;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

ImportCallCounter::ImportCallCounter(void* module) : table_(static_cast<HMODULE>(module)) {
  table_.ForEach([this](const quelmar_test::ImportTable::Import& import) {
    const std::string function = import.function != nullptr ? std::string(import.function)
                                                            : "#" + std::to_string(import.ordinal);
    names_.push_back(std::string(import.dll) + "!" + function);
    entries_.push_back(Entry{import.slot, quelmar_test::ImportTable::Read(import.slot)});
  });
  const size_t n = entries_.size();
  if (n == 0) return;
  counters_ = new long[n]();
  reals_ = new void*[n];
  thunks_ =
      VirtualAlloc(nullptr, n * kThunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  auto* code = static_cast<uint8_t*>(thunks_);
  for (size_t i = 0; i < n; ++i) {
    reals_[i] = entries_[i].real;
    uint8_t* t = code + i * kThunkBytes;
    const auto counter = reinterpret_cast<uint32_t>(&counters_[i]);
    const auto real = reinterpret_cast<uint32_t>(&reals_[i]);
    // lock inc dword [counter]
    t[0] = 0xF0;
    t[1] = 0xFF;
    t[2] = 0x05;
    std::memcpy(t + 3, &counter, 4);
    // jmp dword [real]
    t[7] = 0xFF;
    t[8] = 0x25;
    std::memcpy(t + 9, &real, 4);
    t[13] = t[14] = t[15] = 0xCC;
  }
  FlushInstructionCache(GetCurrentProcess(), thunks_, n * kThunkBytes);
  for (size_t i = 0; i < n; ++i) table_.Redirect(entries_[i].slot, code + i * kThunkBytes);
}

ImportCallCounter::~ImportCallCounter() {
  table_.Restore();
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
