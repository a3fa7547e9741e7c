#pragma once
// The host's effect interface: an object that starts with a pointer to a table of 26
// operations in fixed order, then the host callback. The host is built by MSVC, so the
// table is laid out by hand rather than left to this compiler's own vtables: slot 0 is
// a thiscall scalar deleting destructor, every other slot is callee-pops with the
// object as its first argument.
#include <cstdint>

#include "host/HostProtocol.h"
#include "measure/PinBuffer.h"

namespace quelmar {

struct UJEffectTable;

struct UJEffect {
  const UJEffectTable* table;
  HostCallback callback;

  // Sends an operation to the host; 0 when there is no callback.
  int32_t CallHost(int32_t op, int32_t value, void* data) noexcept {
    return callback != nullptr ? callback(this, op, value, data) : 0;
  }
};

struct UJEffectTable {
  UJ_THISCALL_BEGIN
  void*(UJ_THISCALL* destroy)(UJEffect* self, uint32_t flags);  // bit 0: release memory
  UJ_THISCALL_END
  void(UJ_STDCALL* GetName)(UJEffect* self, char* text);
  void(UJ_STDCALL* Start)(UJEffect* self);
  int32_t(UJ_STDCALL* Process)(UJEffect* self, PinBuffer** inputs, PinBuffer** outputs,
                               int32_t unused);
  void(UJ_STDCALL* Stop)(UJEffect* self);
  bool(UJ_STDCALL* GetPinName)(UJEffect* self, int32_t pin, int32_t direction, char* text);
  int32_t(UJ_STDCALL* SendSignalA)(UJEffect* self);
  int32_t(UJ_STDCALL* SendSignalB)(UJEffect* self);
  int32_t(UJ_STDCALL* RequestA)(UJEffect* self, int32_t a, int32_t b);
  int32_t(UJ_STDCALL* RequestB)(UJEffect* self, int32_t a, int32_t b);
  void(UJ_STDCALL* OnFormatNotice)(UJEffect* self, int32_t flag, PinBuffer* record, int32_t unused);
  int32_t(UJ_STDCALL* GetItemData)(UJEffect* self, int32_t id, void* buffer);
  int32_t(UJ_STDCALL* GetPinFormat)(UJEffect* self, int32_t pin, int32_t direction,
                                    PinBuffer* record);
  void*(UJ_STDCALL* GetWindow)(UJEffect* self);
  int32_t(UJ_STDCALL* Reserved14)(UJEffect* self, int32_t);
  int32_t(UJ_STDCALL* Reserved15)(UJEffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t);
  int32_t(UJ_STDCALL* Reserved16)(UJEffect* self, int32_t, int32_t);
  void(UJ_STDCALL* SaveState)(UJEffect* self);
  void(UJ_STDCALL* LoadState)(UJEffect* self);
  void(UJ_STDCALL* SetSampleRate)(UJEffect* self, int32_t rate, int32_t selector);
  void(UJ_STDCALL* SetBlockLength)(UJEffect* self, int32_t length, int32_t selector);
  void(UJ_STDCALL* Reserved21)(UJEffect* self, int32_t, int32_t, int32_t);
  int32_t(UJ_STDCALL* OnFormatRequest)(UJEffect* self, int32_t, int32_t, PinBuffer* record);
  int32_t(UJ_STDCALL* Reserved23)(UJEffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  int32_t(UJ_STDCALL* Reserved24)(UJEffect* self, int32_t, int32_t, int32_t, int32_t);
  void(UJ_STDCALL* RegisterItems)(UJEffect* self);
};

static_assert(sizeof(UJEffectTable) == 26 * sizeof(void*), "26 slots, no padding");
#if UJ_HOST_ABI
static_assert(sizeof(UJEffect) == 8, "table pointer, then callback");
static_assert(offsetof(UJEffect, table) == 0 && offsetof(UJEffect, callback) == 4,
              "table pointer, then callback");
#endif

// The base class's answers, for the slots an effect does not override.
namespace base_slots {
UJ_THISCALL_BEGIN
void* UJ_THISCALL Destroy(UJEffect* self, uint32_t flags);
UJ_THISCALL_END
void UJ_STDCALL GetName(UJEffect* self, char* text);
void UJ_STDCALL Start(UJEffect* self);
int32_t UJ_STDCALL Process(UJEffect* self, PinBuffer** inputs, PinBuffer** outputs, int32_t unused);
void UJ_STDCALL Stop(UJEffect* self);
bool UJ_STDCALL GetPinName(UJEffect* self, int32_t pin, int32_t direction, char* text);
int32_t UJ_STDCALL SendSignalA(UJEffect* self);
int32_t UJ_STDCALL SendSignalB(UJEffect* self);
int32_t UJ_STDCALL RequestA(UJEffect* self, int32_t a, int32_t b);
int32_t UJ_STDCALL RequestB(UJEffect* self, int32_t a, int32_t b);
void UJ_STDCALL OnFormatNotice(UJEffect* self, int32_t flag, PinBuffer* record, int32_t unused);
int32_t UJ_STDCALL GetItemData(UJEffect* self, int32_t id, void* buffer);
int32_t UJ_STDCALL GetPinFormat(UJEffect* self, int32_t pin, int32_t direction, PinBuffer* record);
void* UJ_STDCALL GetWindow(UJEffect* self);
int32_t UJ_STDCALL Reserved14(UJEffect* self, int32_t);
int32_t UJ_STDCALL Reserved15(UJEffect* self, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t);
int32_t UJ_STDCALL Reserved16(UJEffect* self, int32_t, int32_t);
void UJ_STDCALL SaveState(UJEffect* self);
void UJ_STDCALL LoadState(UJEffect* self);
void UJ_STDCALL SetSampleRate(UJEffect* self, int32_t rate, int32_t selector);
void UJ_STDCALL SetBlockLength(UJEffect* self, int32_t length, int32_t selector);
void UJ_STDCALL Reserved21(UJEffect* self, int32_t, int32_t, int32_t);
int32_t UJ_STDCALL OnFormatRequest(UJEffect* self, int32_t, int32_t, PinBuffer* record);
int32_t UJ_STDCALL Reserved23(UJEffect* self, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t UJ_STDCALL Reserved24(UJEffect* self, int32_t, int32_t, int32_t, int32_t);
void UJ_STDCALL RegisterItems(UJEffect* self);
}  // namespace base_slots

// The table of a plain UJEffect: every slot at its default.
extern const UJEffectTable kBaseEffectTable;

}  // namespace quelmar
