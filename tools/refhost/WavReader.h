#pragma once
// A WAV file as an audio source, read with the system's multimedia file I/O: PCM of 8,
// 16, 24 or 32 bits and floating point of 32 or 64 bits, mono or stereo.
#include <cstdint>
#include <string>
#include <vector>

#include "refhost/AudioSource.h"

namespace refhost {

class WavReader : public AudioSource {
 public:
  WavReader() = default;
  ~WavReader() override;
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // Opens the file and positions it at its first sample. On failure returns false and
  // error() says why (missing file, not a WAV file, a format we do not read; a file of
  // another kind that it recognises is named as such). A data chunk that runs past the
  // end of the file is taken for what is there: frames() counts the whole frames
  // present, dataBytesClaimed() and dataBytesPresent() tell the difference.
  bool Open(const std::string& path);
  void Close() noexcept;
  const std::string& error() const noexcept { return error_; }

  int32_t sampleRate() const override { return sampleRate_; }
  int64_t remainingFrames() const override { return remainingFrames_; }
  size_t Read(double* left, double* right, size_t frames) override;

  int channels() const noexcept { return channels_; }
  int bitsPerSample() const noexcept { return bits_; }
  bool isFloat() const noexcept { return float_; }
  int64_t frames() const noexcept { return frames_; }
  int frameBytes() const noexcept { return frameBytes_; }
  bool truncated() const noexcept { return dataBytesPresent_ < dataBytesClaimed_; }
  int64_t dataBytesClaimed() const noexcept { return dataBytesClaimed_; }
  int64_t dataBytesPresent() const noexcept { return dataBytesPresent_; }

 private:
  bool Fail(const std::string& error);
  double Sample(const uint8_t* p) const noexcept;

  void* file_ = nullptr;  // HMMIO
  std::string path_;
  std::string error_;
  int channels_ = 0;
  int bits_ = 0;
  bool float_ = false;
  int32_t sampleRate_ = 0;
  int frameBytes_ = 0;
  int64_t frames_ = 0;
  int64_t dataBytesClaimed_ = 0;
  int64_t dataBytesPresent_ = 0;
  int64_t remainingFrames_ = 0;
  std::vector<uint8_t> chunk_;
};

}  // namespace refhost
