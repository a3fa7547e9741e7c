#pragma once
// The built-in signals: a sine at a level and frequency, digital silence, a sine with
// bursts that clip, and the demo programme. All of them go on for ever.
#include <cstdint>
#include <string>

#include "refhost/AudioSource.h"

namespace refhost {

enum class SignalKind { kSine, kSilence, kClip, kDemo };

class SignalGenerator : public AudioSource {
 public:
  // levelDb is the crest of the sine in dB relative to full scale.
  SignalGenerator(SignalKind kind, int32_t sampleRate, double levelDb, double frequency);

  int32_t sampleRate() const override { return sampleRate_; }
  int64_t remainingFrames() const override { return -1; }
  size_t Read(double* left, double* right, size_t frames) override;

  static bool Parse(const std::string& name, SignalKind* kind);
  static const char* Name(SignalKind kind);

  // Length of the demo programme; it starts over after it.
  static constexpr double kDemoSeconds = 6.0;
  // The clip signal: every kBurstPeriod seconds, kBurstSeconds of the sine driven 6 dB
  // over full scale and cut off there, so that its crests sit flat at full scale.
  static constexpr double kBurstPeriod = 0.5;
  static constexpr double kBurstSeconds = 0.05;

 private:
  void Frame(int64_t n, double* left, double* right) const;
  double Sine(int64_t n, double amplitude, double frequency) const;
  void Demo(int64_t n, double* left, double* right) const;

  SignalKind kind_;
  int32_t sampleRate_;
  double amplitude_;
  double frequency_;
  int64_t position_ = 0;
};

}  // namespace refhost
