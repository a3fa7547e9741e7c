#include "support/TestWav.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace testwav {

namespace {

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> WavBytes(const WavLayout& layout, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> fmt;
  const uint16_t blockAlign = static_cast<uint16_t>(layout.channels * layout.bits / 8);
  Put(fmt, layout.extensible ? 0xFFFE : layout.tag, 2);
  Put(fmt, layout.channels, 2);
  Put(fmt, layout.rate, 4);
  Put(fmt, layout.rate * blockAlign, 4);
  Put(fmt, blockAlign, 2);
  Put(fmt, layout.bits, 2);
  if (layout.extensible) {
    Put(fmt, 22, 2);                            // extra bytes
    Put(fmt, layout.bits, 2);                   // valid bits
    Put(fmt, layout.channels == 2 ? 3 : 4, 4);  // speaker mask
    Put(fmt, layout.tag, 4);  // sub-format GUID xxxxxxxx-0000-0010-8000-00aa00389b71
    Put(fmt, 0x0000, 2);
    Put(fmt, 0x0010, 2);
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 8);
  }

  std::vector<uint8_t> body;
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  Put(body, static_cast<uint32_t>(fmt.size()), 4);
  body.insert(body.end(), fmt.begin(), fmt.end());
  if (layout.extraChunk) {
    PutTag(body, "LIST");
    Put(body, 10, 4);
    const char info[10] = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 0, 0};
    body.insert(body.end(), info, info + 10);
  }
  PutTag(body, "data");
  Put(body, static_cast<uint32_t>(data.size()), 4);
  body.insert(body.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) body.push_back(0);  // chunks are padded to even sizes

  std::vector<uint8_t> file;
  PutTag(file, "RIFF");
  Put(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> Int16s(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) Put(out, static_cast<uint16_t>(s), 2);
  return out;
}

std::vector<uint8_t> Int24s(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out;
  for (int32_t s : samples) Put(out, static_cast<uint32_t>(s), 3);
  return out;
}

std::vector<uint8_t> Int32s(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out;
  for (int32_t s : samples) Put(out, static_cast<uint32_t>(s), 4);
  return out;
}

std::vector<uint8_t> Floats(const std::vector<float>& samples) {
  std::vector<uint8_t> out(samples.size() * 4);
  if (!samples.empty()) std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

std::vector<uint8_t> Doubles(const std::vector<double>& samples) {
  std::vector<uint8_t> out(samples.size() * 8);
  if (!samples.empty()) std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

std::vector<int16_t> StereoSines16(uint32_t rate, double seconds, double leftDb, double rightDb,
                                   double frequency) {
  const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
  const double a[2] = {32768.0 * std::pow(10.0, leftDb / 20.0),
                       32768.0 * std::pow(10.0, rightDb / 20.0)};
  std::vector<int16_t> samples;
  samples.reserve(2 * frames);
  for (size_t n = 0; n < frames; ++n) {
    const double s =
        std::sin(2.0 * 3.14159265358979323846 * frequency * static_cast<double>(n) / rate);
    for (double amplitude : a) {
      samples.push_back(static_cast<int16_t>(std::lround(std::fmin(32767.0, amplitude * s))));
    }
  }
  return samples;
}

TempFile::TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  path_ = std::string(folder) + "quelmar-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  FILE* f = std::fopen(path_.c_str(), "wb");
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

TempFile::~TempFile() { DeleteFileA(path_.c_str()); }

}  // namespace testwav
