#include "host/EntryPoints.h"

#include <cstring>

#include "host/PlugIn.h"
#include "measure/MaskedFloatScope.h"

namespace quelmar {

UJEffect* LoadEffect(PanelFactory panels, HostCallback callback, int32_t hostValue,
                     void* parentWindow) noexcept {
  // Construction computes the default coefficients and builds the panel; destruction
  // is slot 0's, which takes the same mode.
  const MaskedFloatScope masked;
  return PlugIn::Create(callback, hostValue, parentWindow, panels);
}

int32_t UnLoadEffect(UJEffect* effect) noexcept {
  if (effect != nullptr) effect->table->destroy(effect, 1);
  return 1;
}

void DefProps(char* name, int32_t* value, int32_t* record) noexcept {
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

}  // namespace quelmar
