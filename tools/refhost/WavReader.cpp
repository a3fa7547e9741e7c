#include "refhost/WavReader.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>

namespace refhost {

namespace {

constexpr WORD kTagPcm = 1;
constexpr WORD kTagFloat = 3;
constexpr WORD kTagExtensible = 0xFFFE;
// Frames per mmioRead.
constexpr size_t kReadFrames = 4096;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

WavReader::~WavReader() { Close(); }

void WavReader::Close() noexcept {
  if (file_ != nullptr) mmioClose(static_cast<HMMIO>(file_), 0);
  file_ = nullptr;
}

bool WavReader::Fail(const std::string& error) {
  Close();
  error_ = "\"" + path_ + "\": " + error;
  return false;
}

bool WavReader::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  // Without a file, mmioOpen would ask for one in a dialog box: check first.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail("no such file");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail("is a folder, not a WAV file");

  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  MMIOINFO info{};
  HMMIO file = mmioOpenA(name.data(), &info, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
  if (file == nullptr) return Fail("cannot be opened for reading");
  file_ = file;

  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
    return Fail("not a WAV file (no RIFF WAVE header)");
  }

  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    return Fail("not a WAV file (no format chunk)");
  }
  uint8_t f[40] = {};
  if (fmt.cksize < 16) return Fail("format chunk too short");
  const LONG fmtBytes = static_cast<LONG>(std::min<DWORD>(fmt.cksize, sizeof f));
  if (mmioRead(file, reinterpret_cast<HPSTR>(f), fmtBytes) != fmtBytes) {
    return Fail("format chunk cut short");
  }
  mmioAscend(file, &fmt, 0);

  // WAVEFORMATEX: tag, channels, rate, bytes per second, block align, bits, extra size;
  // WAVEFORMATEXTENSIBLE then names the real tag in the first word of its sub-format.
  WORD tag = U16(f);
  channels_ = U16(f + 2);
  sampleRate_ = static_cast<int32_t>(U32(f + 4));
  const int blockAlign = U16(f + 12);
  bits_ = U16(f + 14);
  if (tag == kTagExtensible) {
    if (fmtBytes < 40) return Fail("extensible format chunk too short");
    tag = static_cast<WORD>(U32(f + 24));
  }
  if (tag != kTagPcm && tag != kTagFloat) return Fail("neither PCM nor floating-point samples");
  float_ = tag == kTagFloat;
  const bool bitsOk = float_ ? (bits_ == 32 || bits_ == 64)
                             : (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32);
  if (!bitsOk) {
    return Fail(std::to_string(bits_) + "-bit " + (float_ ? "floating-point" : "PCM") +
                " samples are not supported");
  }
  if (channels_ != 1 && channels_ != 2) {
    return Fail(std::to_string(channels_) + " channels: only mono and stereo are supported");
  }
  if (sampleRate_ <= 0) return Fail("sample rate of 0");
  frameBytes_ = channels_ * bits_ / 8;
  if (blockAlign != frameBytes_) return Fail("block alignment does not match the format");

  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    return Fail("no data chunk");
  }
  frames_ = data.cksize / static_cast<DWORD>(frameBytes_);
  remainingFrames_ = frames_;
  return true;
}

double WavReader::Sample(const uint8_t* p) const noexcept {
  if (float_) {
    if (bits_ == 32) {
      float v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  switch (bits_) {
    case 8:  // unsigned, 128 is the zero line
      return (static_cast<int>(p[0]) - 128) / 128.0;
    case 16:
      return static_cast<int16_t>(U16(p)) / 32768.0;
    case 24: {
      // Into the top three bytes of a 32-bit word, which carries the sign along.
      const uint32_t u = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                         static_cast<uint32_t>(p[2]) << 24;
      return static_cast<int32_t>(u) / 2147483648.0;
    }
    default:
      return static_cast<int32_t>(U32(p)) / 2147483648.0;
  }
}

size_t WavReader::Read(double* left, double* right, size_t frames) {
  if (file_ == nullptr) return 0;
  size_t done = 0;
  while (done < frames && remainingFrames_ > 0) {
    const size_t want =
        std::min<size_t>({frames - done, kReadFrames, static_cast<size_t>(remainingFrames_)});
    chunk_.resize(want * static_cast<size_t>(frameBytes_));
    const LONG got = mmioRead(static_cast<HMMIO>(file_), reinterpret_cast<HPSTR>(chunk_.data()),
                              static_cast<LONG>(chunk_.size()));
    const size_t n = got > 0 ? static_cast<size_t>(got) / static_cast<size_t>(frameBytes_) : 0;
    if (n == 0) {
      remainingFrames_ = 0;  // the file is shorter than its data chunk says
      break;
    }
    const size_t sampleBytes = static_cast<size_t>(bits_ / 8);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* frame = chunk_.data() + i * static_cast<size_t>(frameBytes_);
      left[done + i] = Sample(frame);
      right[done + i] = channels_ == 2 ? Sample(frame + sampleBytes) : left[done + i];
    }
    done += n;
    remainingFrames_ -= static_cast<int64_t>(n);
  }
  return done;
}

}  // namespace refhost
