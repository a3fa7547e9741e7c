#pragma once
// One effect object as a host drives it: created through LoadEffect with the fake
// host's callback, started, fed blocks through slot 3, stopped and unloaded. The fake
// host must be current (constructed) for the whole life of the effect.
#include <cstdint>

#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "support/FakeHost.h"

namespace quelmar_test {

class HostedEffect {
 public:
  HostedEffect()
      : effect_(quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 0, nullptr)) {}
  ~HostedEffect() {
    if (effect_ != nullptr) quelmar::UnLoadEffect(effect_);
  }
  HostedEffect(const HostedEffect&) = delete;
  HostedEffect& operator=(const HostedEffect&) = delete;

  bool loaded() const { return effect_ != nullptr; }
  quelmar::PlugIn& plugin() { return *static_cast<quelmar::PlugIn*>(effect_); }
  quelmar::UJEffect* raw() { return effect_; }

  void Start() { effect_->table->Start(effect_); }
  void Stop() { effect_->table->Stop(effect_); }
  int32_t Process(quelmar::PinBuffer* left, quelmar::PinBuffer* leftOut, quelmar::PinBuffer* right,
                  quelmar::PinBuffer* rightOut) {
    quelmar::PinBuffer* inputs[2] = {left, right};
    quelmar::PinBuffer* outputs[2] = {leftOut, rightOut};
    return effect_->table->Process(effect_, inputs, outputs, 0);
  }
  double peakDb(int c) const { return levels().GetPeakDb(c); }
  double rmsDb(int c) const { return levels().GetRmsDb(c); }
  int32_t clips(int c) const { return levels().GetClipCount(c); }

 private:
  const quelmar::LevelRecord& levels() const {
    return static_cast<const quelmar::PlugIn*>(effect_)->levels();
  }

  quelmar::UJEffect* effect_;
};

}  // namespace quelmar_test
