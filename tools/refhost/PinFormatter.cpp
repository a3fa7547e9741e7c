#include "refhost/PinFormatter.h"

#include <cmath>
#include <cstring>

namespace refhost {

// The one mapping from the host's audio x (1.0 is full scale, the crest of a
// full-scale sine) to pin samples:
//
//   f64 (0x02), f32 (0x20)  x * F, with F = 32768 in the 16-bit range and 2147483392
//                           (2^31 - 256, the largest float below 2^31) in the 32-bit one;
//                           the effect reads F as 0 dB.
//   i32 (0x04)              round(x * 2^31), clamped to -2^31 .. 2^31 - 1
//   i16 (0x08)              round(x * 2^15), clamped to -32768 .. 32767
//   u8  (0x10)              round(x * 128) + 128, clamped to 0 .. 255
//
// The integer formats hold their natural values whatever the range: they are what a
// converter of that width delivers, and the effect does not rescale them, so i32 reads
// right in the 32-bit range and i16 in the 16-bit one; u8 carries its offset of 128.
namespace {

constexpr double kFullScale16 = 32768.0;
constexpr double kFullScale32 = 2147483392.0;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t ToInt32(double x) {
  return static_cast<int32_t>(Clamp(std::nearbyint(x * 2147483648.0), -2147483648.0, 2147483647.0));
}
int16_t ToInt16(double x) {
  return static_cast<int16_t>(Clamp(std::nearbyint(x * 32768.0), -32768.0, 32767.0));
}
uint8_t ToUInt8(double x) {
  return static_cast<uint8_t>(Clamp(std::nearbyint(x * 128.0) + 128.0, 0.0, 255.0));
}

}  // namespace

PinFormatter::PinFormatter(PinFormat format, int32_t sampleRange) noexcept
    : format_(format), fullScale_(FullScaleOf(sampleRange)) {}

double PinFormatter::FullScaleOf(int32_t sampleRange) noexcept {
  return sampleRange == abi::kRange32 ? kFullScale32 : kFullScale16;
}

uint32_t PinFormatter::flags() const noexcept {
  switch (format_) {
    case PinFormat::kFloat64:
      return abi::kFormatFloat64;
    case PinFormat::kFloat32:
      return abi::kFormatFloat32;
    case PinFormat::kInt32:
      return abi::kFormatInt32;
    case PinFormat::kInt16:
      return abi::kFormatInt16;
    case PinFormat::kUInt8:
      return abi::kFormatUInt8;
  }
  return 0;
}

size_t PinFormatter::bytesPerSample() const noexcept {
  switch (format_) {
    case PinFormat::kFloat64:
      return 8;
    case PinFormat::kFloat32:
    case PinFormat::kInt32:
      return 4;
    case PinFormat::kInt16:
      return 2;
    case PinFormat::kUInt8:
      return 1;
  }
  return 0;
}

void PinFormatter::Write(const double* audio, size_t n, void* out) const noexcept {
  uint8_t* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < n; ++i) {
    const double x = audio[i];
    switch (format_) {
      case PinFormat::kFloat64: {
        const double v = x * fullScale_;
        std::memcpy(p + 8 * i, &v, 8);
        break;
      }
      case PinFormat::kFloat32: {
        const float v = static_cast<float>(x * fullScale_);
        std::memcpy(p + 4 * i, &v, 4);
        break;
      }
      case PinFormat::kInt32: {
        const int32_t v = ToInt32(x);
        std::memcpy(p + 4 * i, &v, 4);
        break;
      }
      case PinFormat::kInt16: {
        const int16_t v = ToInt16(x);
        std::memcpy(p + 2 * i, &v, 2);
        break;
      }
      case PinFormat::kUInt8:
        p[i] = ToUInt8(x);
        break;
    }
  }
}

bool PinFormatter::Parse(const std::string& name, PinFormat* format) {
  static constexpr PinFormat kAll[] = {PinFormat::kFloat64, PinFormat::kFloat32, PinFormat::kInt32,
                                       PinFormat::kInt16, PinFormat::kUInt8};
  for (PinFormat f : kAll) {
    if (name == Name(f)) {
      *format = f;
      return true;
    }
  }
  return false;
}

const char* PinFormatter::Name(PinFormat format) {
  switch (format) {
    case PinFormat::kFloat64:
      return "f64";
    case PinFormat::kFloat32:
      return "f32";
    case PinFormat::kInt32:
      return "i32";
    case PinFormat::kInt16:
      return "i16";
    case PinFormat::kUInt8:
      return "u8";
  }
  return "?";
}

}  // namespace refhost
