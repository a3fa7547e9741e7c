#pragma once
// What the library's three exports do. The exports themselves belong to the library
// that carries them (plugin/Exports.h), which hands in the panel it builds; here they
// stay portable, so that the native tests call them with a panel of their own.
#include <cstdint>

#include "host/PanelLink.h"
#include "host/UJEffect.h"

namespace quelmar {

// LoadEffect: a new effect object whose panel comes from panels (none when null), or
// null when memory is short.
UJEffect* LoadEffect(PanelFactory panels, HostCallback callback, int32_t hostValue,
                     void* parentWindow) noexcept;
// UnLoadEffect: destroys the effect, if any; always 1.
int32_t UnLoadEffect(UJEffect* effect) noexcept;
// UJVORKDefProps: the plug-in's name and its pins, without creating anything.
void DefProps(char* name, int32_t* value, int32_t* record) noexcept;

}  // namespace quelmar
