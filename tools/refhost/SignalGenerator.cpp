#include "refhost/SignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace refhost {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

double Amplitude(double db) { return std::pow(10.0, db / 20.0); }

// Overdriven and cut off at full scale, as a converter would.
double Clipped(double x) { return std::max(-1.0, std::min(1.0, x)); }

}  // namespace

SignalGenerator::SignalGenerator(SignalKind kind, int32_t sampleRate, double levelDb,
                                 double frequency)
    : kind_(kind), sampleRate_(sampleRate), amplitude_(Amplitude(levelDb)), frequency_(frequency) {}

bool SignalGenerator::Parse(const std::string& name, SignalKind* kind) {
  static constexpr SignalKind kAll[] = {SignalKind::kSine, SignalKind::kSilence, SignalKind::kClip,
                                        SignalKind::kDemo};
  for (SignalKind k : kAll) {
    if (name == Name(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

const char* SignalGenerator::Name(SignalKind kind) {
  switch (kind) {
    case SignalKind::kSine:
      return "sine";
    case SignalKind::kSilence:
      return "silence";
    case SignalKind::kClip:
      return "clip";
    case SignalKind::kDemo:
      return "demo";
  }
  return "?";
}

size_t SignalGenerator::Read(double* left, double* right, size_t frames) {
  for (size_t i = 0; i < frames; ++i) Frame(position_++, &left[i], &right[i]);
  return frames;
}

double SignalGenerator::Sine(int64_t n, double amplitude, double frequency) const {
  // The phase from the frame number itself, so that hours of signal do not drift.
  const double cycles = std::fmod(frequency * static_cast<double>(n) / sampleRate_, 1.0);
  return amplitude * std::sin(kTwoPi * cycles);
}

void SignalGenerator::Frame(int64_t n, double* left, double* right) const {
  switch (kind_) {
    case SignalKind::kSine:
      *left = *right = Sine(n, amplitude_, frequency_);
      return;
    case SignalKind::kSilence:
      *left = *right = 0.0;
      return;
    case SignalKind::kClip: {
      const double t = std::fmod(static_cast<double>(n) / sampleRate_, kBurstPeriod);
      const double a = t < kBurstSeconds ? Amplitude(6.0) : amplitude_;
      *left = *right = Clipped(Sine(n, a, frequency_));
      return;
    }
    case SignalKind::kDemo:
      Demo(n, left, right);
      return;
  }
}

// Six seconds: two passages of tones at different levels on each side, a quiet
// passage, clipping bursts over a soft tone (alternating between the channels), and a
// moment of silence.
void SignalGenerator::Demo(int64_t n, double* left, double* right) const {
  const double t = std::fmod(static_cast<double>(n) / sampleRate_, kDemoSeconds);
  if (t < 1.5) {
    *left = Sine(n, Amplitude(-6.0), 440.0);
    *right = Sine(n, Amplitude(-12.0), 660.0);
  } else if (t < 3.0) {
    *left = Sine(n, Amplitude(-20.0), 1000.0);
    *right = Sine(n, Amplitude(-3.0), 1000.0);
  } else if (t < 4.0) {
    *left = Sine(n, Amplitude(-50.0), 330.0);
    *right = Sine(n, Amplitude(-45.0), 330.0);
  } else if (t < 5.5) {
    // 100 ms bursts: at 4.0, 4.5 and 5.0 s on the left, at 4.25 and 4.75 s on the right.
    const double phase = std::fmod(t - 4.0, 0.5);
    const bool burstLeft = phase < 0.1;
    const bool burstRight = t < 5.0 && phase >= 0.25 && phase < 0.35;
    *left = Clipped(Sine(n, Amplitude(burstLeft ? 6.0 : -18.0), 220.0));
    *right = Clipped(Sine(n, Amplitude(burstRight ? 6.0 : -18.0), 275.0));
  } else {
    *left = *right = 0.0;
  }
}

}  // namespace refhost
