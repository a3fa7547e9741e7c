/*
 * Hands the host's three C calls on to namespace quelmar with their arguments unchanged; loading
 * also passes the factory that will build the panel, and results come straight back.
 */
#include "plugin/Exports.h"

#include "host/EntryPoints.h"
#include "plugin/CreatePanel.h"

extern "C" {

quelmar::UJEffect* UJ_STDCALL LoadEffect(quelmar::HostCallback callback, int32_t hostValue,
                                         void* parentWindow) {
  return quelmar::LoadEffect(&quelmar::CreatePanel, callback, hostValue, parentWindow);
}

int32_t UJ_STDCALL UnLoadEffect(quelmar::UJEffect* effect) { return quelmar::UnLoadEffect(effect); }

void UJ_STDCALL UJVORKDefProps(char* name, int32_t* value, int32_t* record) {
  quelmar::DefProps(name, value, record);
}

}  // extern "C"
