#pragma once
// WAV files written byte by byte for the tests, into the temporary folder.
#include <cstdint>
#include <string>
#include <vector>

namespace testwav {

struct WavLayout {
  uint16_t tag = 1;  // 1 PCM, 3 floating point
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  bool extensible = false;  // a WAVE_FORMAT_EXTENSIBLE header naming tag in its sub-format
  bool extraChunk = false;  // a LIST chunk between the format and the data
};

// A whole file: RIFF header, format chunk, the data chunk with these sample bytes.
std::vector<uint8_t> WavBytes(const WavLayout& layout, const std::vector<uint8_t>& data);

// Little-endian sample bytes.
std::vector<uint8_t> Int16s(const std::vector<int16_t>& samples);
std::vector<uint8_t> Int24s(const std::vector<int32_t>& samples);
std::vector<uint8_t> Int32s(const std::vector<int32_t>& samples);
std::vector<uint8_t> Floats(const std::vector<float>& samples);
std::vector<uint8_t> Doubles(const std::vector<double>& samples);

// Interleaved 16-bit sines with their own crest levels per channel.
std::vector<int16_t> StereoSines16(uint32_t rate, double seconds, double leftDb, double rightDb,
                                   double frequency = 997.0);

// A file in the temporary folder, removed again when the object goes.
class TempFile {
 public:
  TempFile(const std::string& name, const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testwav
