#include "refhost/EffectLibrary.h"

#include <windows.h>

#include "refhost/SystemMessage.h"

namespace refhost {

namespace {

// GetProcAddress gives a FARPROC; the exports have our own types. A copy of the bits,
// because ISO C++ has no cast between function and object pointers.
template <typename Fn>
Fn As(FARPROC address) {
  static_assert(sizeof(Fn) == sizeof(FARPROC), "function pointers are one word");
  Fn fn;
  __builtin_memcpy(&fn, &address, sizeof fn);
  return fn;
}

}  // namespace

EffectLibrary::~EffectLibrary() { Close(); }

bool EffectLibrary::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  // No "cannot find the DLL" message boxes: the caller reports the failure itself.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  const DWORD loadError = GetLastError();
  SetErrorMode(oldMode);
  if (module == nullptr) {
    error_ = "cannot load the effect library \"" + path + "\": " + SystemMessage(loadError, path);
    return false;
  }

  std::string missing;
  const auto find = [&](const char* name) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
    return address;
  };
  FARPROC load = find(abi::kLoadEffectName);
  FARPROC unload = find(abi::kUnLoadEffectName);
  FARPROC props = find(abi::kDefPropsName);
  if (!missing.empty()) {
    FreeLibrary(module);
    error_ = "\"" + path + "\" is not an effect library: it does not export " + missing;
    return false;
  }
  module_ = module;
  loadEffect_ = As<abi::LoadEffectFn>(load);
  unLoadEffect_ = As<abi::UnLoadEffectFn>(unload);
  defProps_ = As<abi::DefPropsFn>(props);
  return true;
}

void EffectLibrary::Close() noexcept {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  loadEffect_ = nullptr;
  unLoadEffect_ = nullptr;
  defProps_ = nullptr;
}

void* EffectLibrary::Export(const char* name) const noexcept {
  if (module_ == nullptr) return nullptr;
  return As<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace refhost
