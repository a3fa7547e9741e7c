#include "PinBlock.h"

#include <algorithm>
#include <cstring>

#include "EffectChecks.h"
#include "ProcessModel.h"

namespace quelmar_fuzz {

namespace {

constexpr uint32_t kFormats[] = {0x02, 0x40, 0x20, 0x04, 0x08, 0x10};

size_t Samples(int32_t count) { return count > 0 ? static_cast<size_t>(count) : 0; }

}  // namespace

void PinBlock::Allocate(Bytes& bytes, size_t size) {
  // new[] of exactly size bytes: the heap's own guard zone starts right after it.
  bytes.data.reset(new uint8_t[size]);
  bytes.size = size;
}

PinBlock::PinBlock(ByteReader& reader) {
  const uint8_t layout = reader.U8();
  nullInputs_ = (layout & 0x01) != 0;
  nullOutputs_ = (layout & 0x02) != 0;
  const bool sharedInput = (layout & 0x04) != 0;  // both channels read the left record

  for (int c = 0; c < 2; ++c) {
    const uint8_t mode = reader.U8();
    const uint8_t pick = mode & 0x07;
    const uint32_t format = pick < 6 ? kFormats[pick] : pick == 6 ? reader.U32() : 0u;
    const bool inputWithoutSamples = (mode & 0x08) != 0;
    const bool noOutputRecord = (mode & 0x10) != 0;
    const bool outputWithoutSamples = (mode & 0x20) != 0;
    const int alias = mode >> 6;  // 0 own output, 1 the input record, 2 the input's samples,
                                  // 3 no input record
    const int32_t inCount = reader.AnyCount();
    const int32_t outCount = reader.AnyCount();

    quelmar::PinBuffer& in = records_[c];
    Bytes& inBytes = buffers_[c];
    if (c == 1 && sharedInput) {
      inputs_[1] = inputs_[0];
    } else if (alias == 3) {
      inputs_[c] = nullptr;
    } else {
      in.format = format;
      in.count = inCount;
      in.blockLength = outCount;  // not read by Process; here it disagrees with the count
      if (!inputWithoutSamples) {
        Allocate(inBytes, ProcessModel::SampleWidth(format) * Samples(inCount));
        reader.Bytes(inBytes.data.get(), inBytes.size);
        inBytes.expected.assign(inBytes.data.get(), inBytes.data.get() + inBytes.size);
        in.samples = inBytes.data.get();
      }
      inputs_[c] = &in;
    }

    const quelmar::PinBuffer* source = inputs_[c];
    quelmar::PinBuffer& out = records_[2 + c];
    Bytes& outBytes = buffers_[2 + c];
    if (noOutputRecord) {
      outputs_[c] = nullptr;
    } else if (alias == 1 && source != nullptr) {
      outputs_[c] = inputs_[c];
    } else {
      out.format = format;
      out.count = outCount;
      if (alias == 2 && source != nullptr) {
        out.samples = source->samples;
      } else if (!outputWithoutSamples) {
        // The output is passed the input's samples in the input's width. Its buffer holds
        // the input's block, as a host's does, whatever the output record's count says.
        const size_t width = source != nullptr ? ProcessModel::SampleWidth(source->format) : 0;
        const size_t passed = source != nullptr ? width * Samples(source->count) : 0;
        Allocate(outBytes, passed);
        for (size_t i = 0; i < outBytes.size; ++i) {
          outBytes.data[i] = static_cast<uint8_t>(0xA5 ^ i);
        }
        outBytes.expected.assign(outBytes.data.get(), outBytes.data.get() + outBytes.size);
        if (!nullInputs_ && !nullOutputs_ && passed > 0) {
          if (source->samples == nullptr) {
            std::fill_n(outBytes.expected.begin(), passed, uint8_t{0});
          } else {
            std::copy_n(static_cast<const uint8_t*>(source->samples), passed,
                        outBytes.expected.begin());
          }
        }
        out.samples = outBytes.data.get();
      }
      outputs_[c] = &out;
    }
  }
}

void PinBlock::CheckAfterProcess() const {
  for (const Bytes& bytes : buffers_) {
    if (!bytes.data) continue;
    EffectChecks::Require(
        std::equal(bytes.expected.begin(), bytes.expected.end(), bytes.data.get()),
        "inputs unchanged, outputs hold the input's block");
  }
}

}  // namespace quelmar_fuzz
