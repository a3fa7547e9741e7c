// A library with the three exports whose LoadEffect has no effect to give: the reference
// host must say so and stop.
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((stdcall)) void* LoadEffect(void*, int32_t, void*) { return nullptr; }

__attribute__((stdcall)) int32_t UnLoadEffect(void*) { return 1; }

__attribute__((stdcall)) void UJVORKDefProps(char* name, int32_t* value, int32_t* record) {
  std::memset(name, 0, 12);
  std::memcpy(name, "NoEffect", 8);
  *value = 0;
  if (record != nullptr) record[0] = record[1] = 2;
}

}  // extern "C"
