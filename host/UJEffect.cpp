/*
 * Supplies default behaviour for the slots of an effect's operation table, and one complete table
 * built from those defaults. Most defaults ignore their arguments and return a fixed value; the
 * signal and request functions instead call the host through the effect they are given. A deriving
 * effect can place individual defaults in its own table, as PlugIn does for the two signals and
 * the reserved slots. The functions keep no state of their own.
 */
#include "host/UJEffect.h"

namespace quelmar {
namespace base_slots {

// The base object owns nothing; releasing its memory is the deriving effect's business.
UJ_THISCALL_BEGIN
void* UJ_THISCALL Destroy(UJEffect* self, uint32_t) { return self; }
UJ_THISCALL_END
void UJ_STDCALL GetName(UJEffect*, char*) {}
void UJ_STDCALL Start(UJEffect*) {}
int32_t UJ_STDCALL Process(UJEffect*, PinBuffer**, PinBuffer**, int32_t) { return 1; }
void UJ_STDCALL Stop(UJEffect*) {}
// False leaves the text buffer unwritten, so a caller has no name to read from it.
bool UJ_STDCALL GetPinName(UJEffect*, int32_t, int32_t, char*) { return false; }
// PlugIn's RequestASlot also reaches this function, through the effect's table, so replacing that
// entry changes both paths.
int32_t UJ_STDCALL SendSignalA(UJEffect* self) { return self->CallHost(kSignalA, 0, nullptr); }
int32_t UJ_STDCALL SendSignalB(UJEffect* self) { return self->CallHost(kSignalB, 0, nullptr); }
int32_t UJ_STDCALL RequestA(UJEffect* self, int32_t a, int32_t b) {
  // The second argument travels by value in the pointer parameter: b = 5 arrives as a pointer
  // whose integer value is 5, not as an address to read. Widening to intptr_t first keeps the sign
  // where pointers are wider than 32 bits.
  return self->CallHost(kForwardA, a, reinterpret_cast<void*>(static_cast<intptr_t>(b)));
}
int32_t UJ_STDCALL RequestB(UJEffect* self, int32_t a, int32_t b) {
  return self->CallHost(kForwardB, a, reinterpret_cast<void*>(static_cast<intptr_t>(b)));
}
void UJ_STDCALL OnFormatNotice(UJEffect*, int32_t, PinBuffer*, int32_t) {}
int32_t UJ_STDCALL GetItemData(UJEffect*, int32_t, void*) { return 0; }
int32_t UJ_STDCALL GetPinFormat(UJEffect*, int32_t, int32_t, PinBuffer*) { return 0; }
void* UJ_STDCALL GetWindow(UJEffect*) { return nullptr; }
int32_t UJ_STDCALL Reserved14(UJEffect*, int32_t) { return 0; }
int32_t UJ_STDCALL Reserved15(UJEffect*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t) {
  return 1;
}
int32_t UJ_STDCALL Reserved16(UJEffect*, int32_t, int32_t) { return 1; }
void UJ_STDCALL SaveState(UJEffect*) {}
void UJ_STDCALL LoadState(UJEffect*) {}
void UJ_STDCALL SetSampleRate(UJEffect*, int32_t, int32_t) {}
void UJ_STDCALL SetBlockLength(UJEffect*, int32_t, int32_t) {}
void UJ_STDCALL Reserved21(UJEffect*, int32_t, int32_t, int32_t) {}
int32_t UJ_STDCALL OnFormatRequest(UJEffect*, int32_t, int32_t, PinBuffer*) { return 0; }
int32_t UJ_STDCALL Reserved23(UJEffect*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t UJ_STDCALL Reserved24(UJEffect*, int32_t, int32_t, int32_t, int32_t) { return 0; }
void UJ_STDCALL RegisterItems(UJEffect*) {}

}  // namespace base_slots

// Entries are matched to slots by position, counted from zero: Reserved14 follows fourteen others
// and Reserved21 follows twenty-one. Swapping two entries of the same signature, such as Start and
// Stop, would still compile.
const UJEffectTable kBaseEffectTable = {
    base_slots::Destroy,
    base_slots::GetName,
    base_slots::Start,
    base_slots::Process,
    base_slots::Stop,
    base_slots::GetPinName,
    base_slots::SendSignalA,
    base_slots::SendSignalB,
    base_slots::RequestA,
    base_slots::RequestB,
    base_slots::OnFormatNotice,
    base_slots::GetItemData,
    base_slots::GetPinFormat,
    base_slots::GetWindow,
    base_slots::Reserved14,
    base_slots::Reserved15,
    base_slots::Reserved16,
    base_slots::SaveState,
    base_slots::LoadState,
    base_slots::SetSampleRate,
    base_slots::SetBlockLength,
    base_slots::Reserved21,
    base_slots::OnFormatRequest,
    base_slots::Reserved23,
    base_slots::Reserved24,
    base_slots::RegisterItems,
};

}  // namespace quelmar
