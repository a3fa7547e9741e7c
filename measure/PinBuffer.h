#pragma once
// One pin's block as the host describes it. On the 32-bit host the record is 20 bytes:
// samples at 0, format flags at 4, a byte at 8, the sample count at 12 and the host's
// block length at 16.
#include <cstddef>
#include <cstdint>

namespace quelmar {

enum PinFormat : uint32_t {
  kFormatFloat64 = 0x02,
  kFormatFloat64Alt = 0x40,  // taken exactly as 0x02
  kFormatFloat32 = 0x20,
  kFormatInt32 = 0x04,
  kFormatInt16 = 0x08,
  kFormatUInt8 = 0x10,
};

struct PinBuffer {
  void* samples;        // null when the pin delivers no samples
  uint32_t format;      // PinFormat bits
  uint8_t reserved;     // written 0 by GetPinFormat, never read
  int32_t count;        // samples in this block
  int32_t blockLength;  // written by GetPinFormat, not read by Process
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(PinBuffer) == 20, "host's pin record");
static_assert(offsetof(PinBuffer, samples) == 0, "host's pin record");
static_assert(offsetof(PinBuffer, format) == 4, "host's pin record");
static_assert(offsetof(PinBuffer, reserved) == 8, "host's pin record");
static_assert(offsetof(PinBuffer, count) == 12, "host's pin record");
static_assert(offsetof(PinBuffer, blockLength) == 16, "host's pin record");
#endif

// The sample layout selected by a record's format flags, tested in the host's order.
enum class SampleKind { kNone, kFloat64, kFloat32, kInt32, kInt16, kUInt8 };

constexpr SampleKind KindOf(uint32_t format) noexcept {
  if (format & (kFormatFloat64 | kFormatFloat64Alt)) return SampleKind::kFloat64;
  if (format & kFormatFloat32) return SampleKind::kFloat32;
  if (format & kFormatInt32) return SampleKind::kInt32;
  if (format & kFormatInt16) return SampleKind::kInt16;
  if (format & kFormatUInt8) return SampleKind::kUInt8;
  return SampleKind::kNone;
}

constexpr size_t BytesPerSample(SampleKind kind) noexcept {
  switch (kind) {
    case SampleKind::kFloat64:
      return 8;
    case SampleKind::kFloat32:
    case SampleKind::kInt32:
      return 4;
    case SampleKind::kInt16:
      return 2;
    case SampleKind::kUInt8:
      return 1;
    case SampleKind::kNone:
      break;
  }
  return 0;
}

}  // namespace quelmar
