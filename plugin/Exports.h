#pragma once
// The three functions the host finds in the library by their undecorated names
// (quelmar.def): host/EntryPoints with the real panel.
#include <cstdint>

#include "host/UJEffect.h"

extern "C" {
quelmar::UJEffect* UJ_STDCALL LoadEffect(quelmar::HostCallback callback, int32_t hostValue,
                                         void* parentWindow);
int32_t UJ_STDCALL UnLoadEffect(quelmar::UJEffect* effect);
void UJ_STDCALL UJVORKDefProps(char* name, int32_t* value, int32_t* record);
}
