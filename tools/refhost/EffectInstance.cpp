/*
 * Forwards calls to the slots of the effect's own function table, passing the object itself as the
 * leading argument. table() reads the object's first word, so these methods need a non-null
 * effect; operator bool tells whether there is one. Name and ItemText go a step further and turn
 * what the effect wrote into a bounded string.
 */
#include "refhost/EffectInstance.h"

#include <cstring>

namespace refhost {

// Destroys the object without going through UnLoadEffect. The session still holds the pointer
// afterwards, so HostSession::Forget must follow, or Unload would pass a dead object to the
// library.
void* EffectInstance::Destroy(uint32_t flags) const { return table().destroy(effect_, flags); }

void EffectInstance::GetName(char* text) const { table().getName(effect_, text); }

std::string EffectInstance::Name() const {
  // The thirteenth byte stays zero, and the length stops at 12, so a name that fills all 12 bytes
  // with no terminator is still read correctly.
  char text[13] = {};
  GetName(text);
  return std::string(text, strnlen(text, 12));
}

void EffectInstance::Start() const { table().start(effect_); }

int32_t EffectInstance::Process(abi::PinBuffer** inputs, abi::PinBuffer** outputs) const {
  return table().process(effect_, inputs, outputs, 0);
}

void EffectInstance::Stop() const { table().stop(effect_); }

uint8_t EffectInstance::GetPinName(int32_t pin, int32_t direction, char* text) const {
  return table().getPinName(effect_, pin, direction, text);
}

int32_t EffectInstance::SendSignalA() const { return table().sendSignalA(effect_); }
int32_t EffectInstance::SendSignalB() const { return table().sendSignalB(effect_); }

int32_t EffectInstance::RequestA(int32_t a, int32_t b) const {
  return table().requestA(effect_, a, b);
}

int32_t EffectInstance::RequestB(int32_t a, int32_t b) const {
  return table().requestB(effect_, a, b);
}

void EffectInstance::OnFormatNotice(int32_t flag, abi::PinBuffer* record) const {
  table().onFormatNotice(effect_, flag, record, 0);
}

int32_t EffectInstance::GetItemData(int32_t id, void* buffer) const {
  return table().getItemData(effect_, id, buffer);
}

std::string EffectInstance::ItemText(int32_t id) const {
  // Zeroed first, so an effect that writes nothing for this id yields an empty string; the result
  // of GetItemData is not looked at.
  char buffer[abi::kItemBufferBytes] = {};
  GetItemData(id, buffer);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

int32_t EffectInstance::GetPinFormat(int32_t pin, int32_t direction, abi::PinBuffer* record) const {
  return table().getPinFormat(effect_, pin, direction, record);
}

void* EffectInstance::GetWindow() const { return table().getWindow(effect_); }
void EffectInstance::SaveState() const { table().saveState(effect_); }
void EffectInstance::LoadState() const { table().loadState(effect_); }

void EffectInstance::SetSampleRate(int32_t rate, int32_t selector) const {
  table().setSampleRate(effect_, rate, selector);
}

void EffectInstance::SetBlockLength(int32_t length, int32_t selector) const {
  table().setBlockLength(effect_, length, selector);
}

int32_t EffectInstance::OnFormatRequest(abi::PinBuffer* record) const {
  return table().onFormatRequest(effect_, 0, 0, record);
}

void EffectInstance::RegisterItems() const { table().registerItems(effect_); }

}  // namespace refhost
