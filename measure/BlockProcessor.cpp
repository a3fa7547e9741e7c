#include "measure/BlockProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "measure/ElementOps.h"

namespace quelmar {

namespace {

// Far beyond any block a host sends, and small enough that the byte count of the
// buffer fits a 32-bit size_t.
constexpr int32_t kMaxBlockSamples = 1 << 26;

int32_t NonNegative(int32_t n) noexcept { return n > 0 ? n : 0; }

template <typename Sample>
void WidenIntegers(const void* in, double* out, int32_t n) noexcept {
  const Sample* s = static_cast<const Sample*>(in);
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(s[i]);
}

}  // namespace

BlockProcessor::~BlockProcessor() { Release(); }

bool BlockProcessor::Allocate(int32_t samples) noexcept {
  Release();
  // Without a buffer Process passes the audio through and measures nothing.
  if (samples <= 0) return true;
  if (samples > kMaxBlockSamples) return false;
  buffer_ = new (std::nothrow) double[static_cast<size_t>(samples)];
  if (buffer_ == nullptr) return false;
  std::memset(buffer_, 0, sizeof(double) * static_cast<size_t>(samples));
  capacity_ = samples;
  return true;
}

void BlockProcessor::Release() noexcept {
  delete[] buffer_;
  buffer_ = nullptr;
  capacity_ = 0;
}

bool BlockProcessor::Convert(const PinBuffer& in, const PinBuffer* out) noexcept {
  const SampleKind kind = KindOf(in.format);
  if (kind == SampleKind::kNone) return false;
  const size_t width = BytesPerSample(kind);
  const int32_t n = NonNegative(in.count);

  // The output record's own count bounds what we may write into it.
  if (out != nullptr && out->samples != nullptr) {
    const size_t bytes = width * static_cast<size_t>(std::min(n, NonNegative(out->count)));
    if (in.samples == nullptr) {
      std::memset(out->samples, 0, bytes);
    } else if (out->samples != in.samples) {
      std::memmove(out->samples, in.samples, bytes);
    }
  }

  const int32_t k = std::min(n, capacity_);
  if (k == 0) return true;
  if (in.samples == nullptr) {
    std::memset(buffer_, 0, sizeof(double) * static_cast<size_t>(k));
    return true;
  }
  switch (kind) {
    case SampleKind::kFloat64:
      std::memcpy(buffer_, in.samples, sizeof(double) * static_cast<size_t>(k));
      break;
    case SampleKind::kFloat32:
      WidenFloat32(static_cast<const float*>(in.samples), buffer_, k);
      break;
    case SampleKind::kInt32:
      WidenInt32(static_cast<const int32_t*>(in.samples), buffer_, k);
      break;
    case SampleKind::kInt16:
      WidenIntegers<int16_t>(in.samples, buffer_, k);
      break;
    case SampleKind::kUInt8:
      // Taken as 0 to 255: the host's 8-bit offset is not removed.
      WidenIntegers<uint8_t>(in.samples, buffer_, k);
      break;
    case SampleKind::kNone:
      break;
  }
  return true;
}

void BlockProcessor::CountClips(int channel, int32_t length, const Settings& settings,
                                LevelRecord& levels) const noexcept {
  int32_t run = levels.TakeRun(channel);
  int32_t clips = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Only the positive side clips; the comparison is on the unscaled sample.
    if (buffer_[i] >= settings.fullScale) {
      if (++run >= settings.clipMaxCount) {
        ++clips;
        run = 0;
      }
    } else {
      run = 0;
    }
  }
  levels.FinishClips(channel, run, clips);
}

void BlockProcessor::Process(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
                             const Settings& settings, LevelDetector (&detectors)[2],
                             LevelRecord& levels) noexcept {
  if (inputs == nullptr) return;
  // The detector reads blockLength samples of the conversion buffer, never more than it has.
  const int32_t measured = std::min(NonNegative(settings.blockLength), capacity_);
  for (int c = 0; c < 2; ++c) {
    const PinBuffer* in = inputs[c];
    const PinBuffer* out = outputs != nullptr ? outputs[c] : nullptr;
    if (in != nullptr) Convert(*in, out);
    // Before Start and after Stop there is no conversion buffer: pass-through only.
    if (buffer_ == nullptr) continue;
    double peak = 0.0;
    double rms = 0.0;
    detectors[c].Run(buffer_, measured, peak, rms);
    levels.Publish(c, peak, rms);
    CountClips(c, measured, settings, levels);
  }
}

}  // namespace quelmar
