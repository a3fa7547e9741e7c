/*
 * Holds one handle for the whole library, null until SetModuleInstance first stores one.
 */
#include "host/Module.h"

namespace quelmar {

namespace {
void* g_moduleInstance = nullptr;
}

void* ModuleInstance() noexcept { return g_moduleInstance; }
void SetModuleInstance(void* instance) noexcept { g_moduleInstance = instance; }

}  // namespace quelmar
