/*
 * Turns a fuzzer's bytes into numbers through one read position, at_, that moves forward and stops
 * at size_. The wider integers and doubles are assembled from U8 calls, so they take its zeros
 * once the input runs out. The Any* readers spend one byte on a tag, then either read on or pick
 * from a table without using further input.
 */
#include "ByteReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace quelmar_fuzz {

namespace {

template <typename T, size_t N>
constexpr size_t Count(const T (&)[N]) {
  return N;
}

}  // namespace

uint8_t ByteReader::U8() noexcept { return at_ < size_ ? data_[at_++] : 0; }

int16_t ByteReader::I16() noexcept {
  const uint16_t low = U8();
  const uint16_t high = U8();
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

uint32_t ByteReader::U32() noexcept {
  uint32_t value = 0;
  // The first byte is the lowest: 01 02 00 00 gives 0x0201, or 513.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(U8()) << (8 * i);
  return value;
}

double ByteReader::F64() noexcept {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(U8()) << (8 * i);
  double value;
  // Any bit pattern is taken as it is, so NaN and infinities can come from here too.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void ByteReader::Bytes(uint8_t* out, size_t n) noexcept {
  const size_t have = at_ < size_ ? std::min(n, size_ - at_) : 0;
  if (have > 0) std::memcpy(out, data_ + at_, have);
  if (n > have) std::memset(out + have, 0, n - have);
  // Advances by what was copied, not by n, so at_ never passes size_ and size_ - at_ cannot wrap.
  at_ += have;
}

std::vector<uint8_t> ByteReader::Bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  Bytes(bytes.data(), n);
  return bytes;
}

double ByteReader::AnyDouble() noexcept {
  const uint8_t tag = U8();
  if (tag < 0xE0) return F64();
  static const double kSpecial[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      0.0,
      -0.0,
      std::numeric_limits<double>::denorm_min(),
      DBL_MAX,
      -DBL_MAX,
      0.002,
      std::nextafter(0.002, 0.0),
      2.0,
      std::nextafter(2.0, 3.0),
      1.0,
      std::nextafter(1.0, 2.0),
      -std::numeric_limits<double>::denorm_min(),
      0.5,
      1e-300,
      32768.0,
      2147483392.0,
  };
  // 32 tags share 20 values: 0xE0 to 0xF3 take them in order and 0xF4 starts again at the first,
  // so the first 12 have two tags each.
  return kSpecial[(tag - 0xE0u) % Count(kSpecial)];
}

int32_t ByteReader::AnyInt() noexcept {
  const uint8_t tag = U8();
  if (tag < 0xF0) return I32();
  static const int32_t kSpecial[] = {INT32_MIN, INT32_MIN + 1, -1,  0,        1, 2, 3,
                                     99,        100,           101, INT32_MAX};
  // 0xF0 to 0xFA cover the 11 values; 0xFB to 0xFF repeat the first five.
  return kSpecial[(tag - 0xF0u) % Count(kSpecial)];
}

int32_t ByteReader::AnySize() noexcept {
  const uint8_t tag = U8();
  // Sign-extended, so ordinary tags give negative lengths too: bytes FF FF are -1.
  if (tag < 0xF0) return I16();
  // 1 << 20 itself is the largest buffer there is, 8 MiB: one past it is refused.
  static const int32_t kSpecial[] = {INT32_MIN, -1, 0, 1, INT32_MAX, (1 << 20) + 1, 4096, 2};
  return kSpecial[(tag - 0xF0u) % Count(kSpecial)];
}

int32_t ByteReader::AnyCount() noexcept {
  const uint8_t tag = U8();
  if (tag < 0xF0) return I16();
  static const int32_t kSpecial[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 2, 3};
  return kSpecial[(tag - 0xF0u) % Count(kSpecial)];
}

}  // namespace quelmar_fuzz
