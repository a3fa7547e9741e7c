#pragma once
// An audio file decoded with libsndfile, as doubles on which 1.0 is the file's full
// scale (16-bit samples divided by 32768, 24-bit by 2^23, and so on; floating-point
// samples as they are), as the reference host reads a WAV file.
#include <cstdint>
#include <string>

namespace analyzer {

class AudioFile {
 public:
  AudioFile() = default;
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // False, with error() saying why (for a file of an unknown kind: what is read), when
  // the file cannot be opened or is neither mono nor stereo.
  bool Open(const std::string& path);
  // Up to frames frames, interleaved; 0 at the end. False when decoding fails, with
  // error() saying why.
  bool Read(double* interleaved, int64_t frames, int64_t* got);
  // The same as 16-bit sample values, for a file whose samples are 16-bit integers.
  bool Read(int16_t* interleaved, int64_t frames, int64_t* got);
  // Whether the file holds 16-bit integer samples (WAV, AIFF, FLAC and the like), which
  // Read gives exactly as they are.
  bool sixteenBit() const noexcept { return sixteenBit_; }

  int32_t sampleRate() const noexcept { return rate_; }
  int channels() const noexcept { return channels_; }
  // Frames the file says it holds; for some compressed kinds an estimate.
  int64_t frames() const noexcept { return frames_; }
  // Whether frames() is exact, so that a file that decodes to fewer is damaged: true but
  // for MP3 and Ogg, whose lengths libsndfile may only estimate.
  bool exactLength() const noexcept { return exactLength_; }
  // Whether Seek lands on the exact frame: for uncompressed kinds and FLAC.
  bool seeksExactly() const noexcept { return seeksExactly_; }
  // The next Read starts at frame; false when it cannot.
  bool Seek(int64_t frame);
  // "WAV, PCM 16-bit" and the like.
  const std::string& format() const noexcept { return format_; }
  const std::string& error() const noexcept { return error_; }

  static const char* SupportedKinds();

 private:
  bool Fail(std::string error);
  bool Finish(int64_t got, int64_t* count);

  void* file_ = nullptr;  // SNDFILE
  int32_t rate_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
  bool sixteenBit_ = false;
  bool exactLength_ = false;
  bool seeksExactly_ = false;
  std::string format_;
  std::string error_;
};

}  // namespace analyzer
