#include "host/Exports.h"

#include <cstring>

#include "host/PlugIn.h"
#include "measure/MaskedFloatScope.h"

extern "C" {

quelmar::UJEffect* UJ_STDCALL LoadEffect(quelmar::HostCallback callback, int32_t hostValue,
                                         void* parentWindow) {
  // Construction computes the default coefficients and builds the panel; destruction
  // is slot 0's, which takes the same mode.
  const quelmar::MaskedFloatScope masked;
  return quelmar::PlugIn::Create(callback, hostValue, parentWindow);
}

int32_t UJ_STDCALL UnLoadEffect(quelmar::UJEffect* effect) {
  if (effect != nullptr) effect->table->destroy(effect, 1);
  return 1;
}

void UJ_STDCALL UJVORKDefProps(char* name, int32_t* value, int32_t* record) {
  if (name != nullptr) {
    std::memset(name, 0, 12);
    std::memcpy(name, "Quelmar", sizeof "Quelmar");
  }
  if (value != nullptr) *value = 75;
  // Two input pins and two output pins; words 2 and 3 are the host's.
  if (record != nullptr) {
    record[0] = 2;
    record[1] = 2;
    record[4] = 1;
  }
}

}  // extern "C"
