#pragma once
// One Process call's pin records and sample buffers, read from a fuzzer's input: any
// format flags, counts that are negative or disagree with the effect's buffer, missing
// records and sample pointers, an output that is its own input. Every buffer is a heap
// block of exactly the bytes of the input's block (its record's count names them), so
// AddressSanitizer reports a read or write one byte past it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteReader.h"
#include "measure/PinBuffer.h"

namespace quelmar_fuzz {

class PinBlock {
 public:
  explicit PinBlock(ByteReader& reader);
  PinBlock(const PinBlock&) = delete;
  PinBlock& operator=(const PinBlock&) = delete;

  // The arrays to hand to Process; either may be null.
  quelmar::PinBuffer** inputs() noexcept { return nullInputs_ ? nullptr : inputs_; }
  quelmar::PinBuffer** outputs() noexcept { return nullOutputs_ ? nullptr : outputs_; }

  // After Process: every input bit for bit as it was; every output holding the input's
  // samples (zeros for an input without samples) for the input's count, in the input's
  // width, whatever its own count says.
  void CheckAfterProcess() const;

 private:
  struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::vector<uint8_t> expected;  // what it must hold after Process
  };
  static void Allocate(Bytes& bytes, size_t size);

  quelmar::PinBuffer records_[4] = {};  // two inputs, two outputs
  Bytes buffers_[4];                    // the same order; empty where a record has none
  quelmar::PinBuffer* inputs_[2] = {nullptr, nullptr};
  quelmar::PinBuffer* outputs_[2] = {nullptr, nullptr};
  bool nullInputs_ = false;
  bool nullOutputs_ = false;
};

}  // namespace quelmar_fuzz
