#pragma once
// Typed calls into one effect object's table of operations. It does not own the
// object: HostSession creates and destroys it through the library's exports.
#include <cstdint>
#include <string>

#include "refhost/HostAbi.h"

namespace refhost {

class EffectInstance {
 public:
  explicit EffectInstance(abi::Effect* effect = nullptr) noexcept : effect_(effect) {}

  abi::Effect* get() const noexcept { return effect_; }
  const abi::EffectTable& table() const noexcept { return *effect_->table; }
  explicit operator bool() const noexcept { return effect_ != nullptr; }

  // Slot 0, the scalar deleting destructor; bit 0 of flags frees the memory.
  void* Destroy(uint32_t flags) const;
  void GetName(char* text) const;
  std::string Name() const;  // GetName into a 12-byte buffer
  void Start() const;
  int32_t Process(abi::PinBuffer** inputs, abi::PinBuffer** outputs) const;
  void Stop() const;
  uint8_t GetPinName(int32_t pin, int32_t direction, char* text) const;
  int32_t SendSignalA() const;
  int32_t SendSignalB() const;
  int32_t RequestA(int32_t a, int32_t b) const;
  int32_t RequestB(int32_t a, int32_t b) const;
  void OnFormatNotice(int32_t flag, abi::PinBuffer* record) const;
  int32_t GetItemData(int32_t id, void* buffer) const;
  // The item's text read into a buffer of the host's size.
  std::string ItemText(int32_t id) const;
  int32_t GetPinFormat(int32_t pin, int32_t direction, abi::PinBuffer* record) const;
  void* GetWindow() const;
  void SaveState() const;
  void LoadState() const;
  void SetSampleRate(int32_t rate, int32_t selector) const;
  void SetBlockLength(int32_t length, int32_t selector) const;
  int32_t OnFormatRequest(abi::PinBuffer* record) const;
  void RegisterItems() const;

 private:
  abi::Effect* effect_;
};

}  // namespace refhost
