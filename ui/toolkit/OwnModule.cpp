#include "ui/toolkit/OwnModule.h"

namespace quelmar {

HINSTANCE OwnModule() noexcept {
  // Found from the address of this very function, so no entry point has to hand the
  // handle in. The reference count stays as it is: the module cannot go while its own
  // code runs.
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

}  // namespace quelmar
