#pragma once
// An effect library loaded by path, with its three exports resolved by name.
#include <string>

#include "refhost/HostAbi.h"

namespace refhost {

class EffectLibrary {
 public:
  EffectLibrary() = default;
  ~EffectLibrary();
  EffectLibrary(const EffectLibrary&) = delete;
  EffectLibrary& operator=(const EffectLibrary&) = delete;

  // Loads the library and resolves LoadEffect, UnLoadEffect and UJVORKDefProps. On
  // failure returns false, keeps nothing loaded, and error() says why.
  bool Open(const std::string& path);
  void Close() noexcept;

  bool isOpen() const noexcept { return module_ != nullptr; }
  const std::string& error() const noexcept { return error_; }
  const std::string& path() const noexcept { return path_; }

  abi::LoadEffectFn loadEffect() const noexcept { return loadEffect_; }
  abi::UnLoadEffectFn unLoadEffect() const noexcept { return unLoadEffect_; }
  abi::DefPropsFn defProps() const noexcept { return defProps_; }
  // Any export by name, null when there is none.
  void* Export(const char* name) const noexcept;
  // The loaded module (an HMODULE), null when none is loaded.
  void* module() const noexcept { return module_; }

 private:
  void* module_ = nullptr;  // HMODULE; kept opaque so that users need no windows.h
  std::string path_;
  std::string error_;
  abi::LoadEffectFn loadEffect_ = nullptr;
  abi::UnLoadEffectFn unLoadEffect_ = nullptr;
  abi::DefPropsFn defProps_ = nullptr;
};

}  // namespace refhost
