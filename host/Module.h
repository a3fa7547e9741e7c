#pragma once
// The library's module instance handle, kept by the entry point for window classes.

namespace quelmar {

void* ModuleInstance() noexcept;
void SetModuleInstance(void* instance) noexcept;

}  // namespace quelmar
