#pragma once
// Reads a fuzzer's input front to back, little-endian. Past the end every read gives
// zeros, so a short input is still a whole case. The Any* readers take a tag byte
// first that picks either a value of the input or one of the values where limits,
// conversions and allocations change behaviour (make_corpus.py writes the same tags).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelmar_fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

  bool empty() const noexcept { return at_ >= size_; }

  uint8_t U8() noexcept;
  int16_t I16() noexcept;
  uint32_t U32() noexcept;
  int32_t I32() noexcept { return static_cast<int32_t>(U32()); }
  double F64() noexcept;
  // Copies n bytes to out; what the input no longer holds is zero.
  void Bytes(uint8_t* out, size_t n) noexcept;
  std::vector<uint8_t> Bytes(size_t n);

  // Tag below 0xE0: an 8-byte double follows; otherwise a special value: NaN,
  // infinities, signed zeros, the setters' limits and their neighbours, denormals,
  // full scale.
  double AnyDouble() noexcept;
  // Tag below 0xF0: a 32-bit integer follows; otherwise an end of the 32-bit range or
  // a clip-count limit and its neighbours.
  int32_t AnyInt() noexcept;
  // A host's block or buffer length: tag below 0xF0, a 16-bit value follows; otherwise
  // an end of the 32-bit range, -1 to 2, 4096, or one past the largest buffer there is.
  int32_t AnySize() noexcept;
  // A pin record's sample count, for which an honest buffer is made: tag below 0xF0, a
  // 16-bit value follows; otherwise a small or negative special.
  int32_t AnyCount() noexcept;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace quelmar_fuzz
