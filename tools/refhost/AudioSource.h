#pragma once
// Where the host's audio comes from: a WAV file or a built-in signal, as two channels
// of doubles on which 1.0 is full scale (PinFormatter turns them into pin samples).
#include <cstddef>
#include <cstdint>

namespace refhost {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual int32_t sampleRate() const = 0;
  // Frames still to come; -1 when the source never ends.
  virtual int64_t remainingFrames() const = 0;
  // Writes up to frames frames into left and right and returns how many it wrote; 0
  // once the source has ended. A mono source writes the same samples to both.
  virtual size_t Read(double* left, double* right, size_t frames) = 0;
};

}  // namespace refhost
