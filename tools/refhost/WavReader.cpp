/*
 * Checks a WAV file's header and hands out its samples as doubles in separate left and right
 * arrays. Open probes the file with plain Win32 calls, then walks its chunks with the mmio
 * functions and stops at the first sample. Read carries on from that position, with
 * remainingFrames_ keeping count between calls, and Sample converts each value by the format Open
 * recorded. Without an open file Read returns 0.
 */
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

// What the first bytes of a file that is not RIFF WAVE say it is ("a FLAC"); null when
// they say nothing we know. Their kinds are the ones people most often mistake for WAV files.
const char* ForeignKind(const uint8_t* b, size_t n) {
  // The length test comes first, so a short file is not compared beyond the bytes it gave.
  const auto starts = [&](const char* magic) {
    const size_t m = std::strlen(magic);
    return n >= m && std::memcmp(b, magic, m) == 0;
  };
  // Sony Wave64 starts with the GUID of its "riff" chunk.
  static const uint8_t kW64[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                   0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  if (starts("fLaC")) return "a FLAC";
  if (starts("RF64") || starts("BW64")) return "an RF64";
  if (starts("OggS")) return "an Ogg";
  // FORM is a general container, so the type at offset 8 has to decide.
  if (starts("FORM") && n >= 12 &&
      (std::memcmp(b + 8, "AIFF", 4) == 0 || std::memcmp(b + 8, "AIFC", 4) == 0)) {
    return "an AIFF";
  }
  if (n >= 16 && std::memcmp(b, kW64, 16) == 0) return "a Wave64 (W64)";
  // An ID3v2 tag, or straight away an MPEG audio frame: eleven bits of frame sync and
  // a layer other than the reserved 00.
  if (starts("ID3")) return "an MP3";
  // FF FB passes: its layer bits are 01. FF F1 has layer bits 00 and is turned away.
  if (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0) return "an MP3";
  return nullptr;
}

}  // namespace

WavReader::~WavReader() { Close(); }

// Can be called repeatedly, as the null handle marks a closed file. Open, Fail and the destructor
// rely on that.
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
  // Stays -1 when the size cannot be found; the data chunk's own count is then believed.
  int64_t fileBytes = -1;
  uint8_t head[16] = {};
  size_t headBytes = 0;
  // A failed probe is not an error yet: headBytes stays 0, ForeignKind returns null and mmioOpenA
  // below decides.
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(probe, &size)) fileBytes = size.QuadPart;
    DWORD got = 0;
    if (ReadFile(probe, head, sizeof head, &got, nullptr)) headBytes = got;
    CloseHandle(probe);
  }
  if (headBytes < 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    if (const char* kind = ForeignKind(head, headBytes)) {
      Close();
      error_ = "\"" + path_ + "\" looks like " + kind +
               " file; this host plays only WAV files. To measure other formats use "
               "quelmar-analyze (make analyzer builds build/bin/quelmar-analyze)";
      return false;
    }
  }

  // mmioOpenA takes a non-const string, so it gets a writable copy with its own terminator.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  MMIOINFO info{};
  HMMIO file = mmioOpenA(name.data(), &info, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
  if (file == nullptr) return Fail("cannot be opened for reading");
  // Stored before the first check of the contents, so that Fail closes the file from here on.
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
  // A longer chunk is read only as far as f reaches; a shorter one leaves the rest of f zero.
  const LONG fmtBytes = static_cast<LONG>(std::min<DWORD>(fmt.cksize, sizeof f));
  if (mmioRead(file, reinterpret_cast<HPSTR>(f), fmtBytes) != fmtBytes) {
    return Fail("format chunk cut short");
  }
  // Skips whatever is left of the format chunk. The search for the data chunk goes forward from
  // here, so the format has to come first.
  mmioAscend(file, &fmt, 0);

  // WAVEFORMATEX: tag, channels, rate, bytes per second, block align, bits, extra size;
  // WAVEFORMATEXTENSIBLE then names the real tag in the first word of its sub-format.
  WORD tag = U16(f);
  channels_ = U16(f + 2);
  sampleRate_ = static_cast<int32_t>(U32(f + 4));
  const int blockAlign = U16(f + 12);
  bits_ = U16(f + 14);
  if (tag == kTagExtensible) {
    // The sub-format fills bytes 24 to 39, so nothing under 40 bytes holds all of it.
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
  // A rate of 2^31 or more turns negative in the cast and is refused here as well.
  if (sampleRate_ <= 0) return Fail("sample rate of 0");
  // Never zero after the checks above, which the divisions by it need. 24-bit stereo gives 2 * 24
  // / 8 = 6.
  frameBytes_ = channels_ * bits_ / 8;
  // Read steps through tightly packed samples, so 24-bit stereo padded to 8 bytes a frame is
  // refused.
  if (blockAlign != frameBytes_) return Fail("block alignment does not match the format");

  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    return Fail("no data chunk");
  }
  dataBytesClaimed_ = data.cksize;
  dataBytesPresent_ = dataBytesClaimed_;
  if (fileBytes >= 0) {
    // With data at offset 44 in a file of 1044 bytes, a claim of 4000 shrinks to 1000, or 250
    // frames of 16-bit stereo.
    const int64_t left = std::max<int64_t>(0, fileBytes - static_cast<int64_t>(data.dwDataOffset));
    dataBytesPresent_ = std::min(dataBytesClaimed_, left);
  }
  // The division drops an incomplete last frame.
  frames_ = dataBytesPresent_ / frameBytes_;
  remainingFrames_ = frames_;
  return true;
}

// Integers are divided by their negative full scale, so they run from -1.0 to just under 1.0;
// floats pass unscaled. memcpy is used because p need not be aligned.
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
      // FF FF FF becomes 0xFFFFFF00, which is -256, and so -1 / 2^23.
      return static_cast<int32_t>(u) / 2147483648.0;
    }
    default:
      return static_cast<int32_t>(U32(p)) / 2147483648.0;
  }
}

// Works in blocks of at most kReadFrames, which bounds chunk_. Returns fewer frames than asked for
// only when the data ends.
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
      // Zeroed so that remainingFrames() reports the end and later calls stop at once.
      remainingFrames_ = 0;  // the file is shorter than its data chunk says
      break;
    }
    const size_t sampleBytes = static_cast<size_t>(bits_ / 8);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* frame = chunk_.data() + i * static_cast<size_t>(frameBytes_);
      left[done + i] = Sample(frame);
      // A mono file plays the same sample on both sides.
      right[done + i] = channels_ == 2 ? Sample(frame + sampleBytes) : left[done + i];
    }
    done += n;
    remainingFrames_ -= static_cast<int64_t>(n);
  }
  return done;
}

}  // namespace refhost
