#include "measure/BlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "measure/ElementOps.h"
#include "measure/FusedBlock.h"
#include "measure/MaskedFloatScope.h"

namespace quelmar {

namespace {

// The longest block the conversion buffer is made for: 2^20 samples (8 MiB, some 20 s
// at 48 kHz) is far beyond any block a host sends, so that
// a host's mistaken block length cannot make Start take hundreds of megabytes. A longer block is
// passed through and not measured.
constexpr int32_t kMaxBlockSamples = 1 << 20;

// The doubles and the kept bytes start on cache lines, so that the pass's 32-byte stores
// into them never straddle two lines (the heap aligns to 8 or 16 bytes only).
constexpr uintptr_t kLine = 64;

int32_t NonNegative(int32_t n) noexcept { return n > 0 ? n : 0; }

bool Overlap(const void* a, const void* b, size_t bytes) noexcept {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x < y + bytes && y < x + bytes;
}

void WidenInt16(const void* in, double* out, int32_t n) noexcept {
  const int16_t* s = static_cast<const int16_t*>(in);
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(s[i]);
}

// Unsigned around 128, measured on the 16-bit scale.
void WidenUInt8(const void* in, double* out, int32_t n) noexcept {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  for (int32_t i = 0; i < n; ++i) out[i] = (static_cast<int32_t>(s[i]) - 128) * 256.0;
}

// The largest value of each integer format, as measured: 8-bit samples reach 127 * 256.
constexpr double kLargestInt32 = 2147483647.0;
constexpr double kLargestInt16 = 32767.0;
constexpr double kLargestUInt8 = 32512.0;

}  // namespace

BlockProcessor::~BlockProcessor() { Release(); }

double BlockProcessor::ClipLevel(SampleKind kind, double rangeLargest) noexcept {
  switch (kind) {
    case SampleKind::kInt32:
      return std::min(rangeLargest, kLargestInt32);
    case SampleKind::kInt16:
      return std::min(rangeLargest, kLargestInt16);
    case SampleKind::kUInt8:
      return std::min(rangeLargest, kLargestUInt8);
    case SampleKind::kFloat64:
    case SampleKind::kFloat32:
    case SampleKind::kNone:
      break;
  }
  return rangeLargest;
}

bool BlockProcessor::Allocate(int32_t samples) noexcept {
  Release();
  // Without a buffer Process passes the audio through and measures nothing.
  if (samples <= 0) return true;
  if (samples > kMaxBlockSamples) return false;
  storage_ = new (std::nothrow) double[static_cast<size_t>(samples) + kLine / sizeof(double)];
  if (storage_ == nullptr) return false;
  doubles_ =
      reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(storage_) + kLine - 1) & ~(kLine - 1));
  // The kept bytes share the doubles' room: sample i's bytes lie below 8 * i, where its
  // double would start, so the bytes of [0, rawCount_) never reach a double beyond them.
  kept_ = reinterpret_cast<unsigned char*>(doubles_);
  std::memset(doubles_, 0, sizeof(double) * static_cast<size_t>(samples));
  rawKind_ = SampleKind::kNone;
  rawCount_ = 0;
  capacity_ = samples;
  return true;
}

void BlockProcessor::Release() noexcept {
  delete[] storage_;
  storage_ = nullptr;
  doubles_ = nullptr;
  kept_ = nullptr;
  rawKind_ = SampleKind::kNone;
  rawCount_ = 0;
  capacity_ = 0;
}

double BlockProcessor::BufferedSample(int32_t index) const noexcept {
  if (index >= rawCount_) return doubles_[index];
  double x = 0.0;
  FusedBlock::Widen(rawKind_, kept_ + BytesPerSample(rawKind_) * static_cast<size_t>(index), &x, 1);
  return x;
}

void BlockProcessor::KeepTail(int32_t count) noexcept {
  if (rawCount_ <= count) return;
  const size_t width = BytesPerSample(rawKind_);
  // From the last sample down: the double of sample i overwrites only the bytes of
  // samples i and beyond, which are widened by then.
  for (int32_t i = rawCount_ - 1; i >= count; --i) {
    double x = 0.0;
    FusedBlock::Widen(rawKind_, kept_ + width * static_cast<size_t>(i), &x, 1);
    doubles_[i] = x;
  }
  rawCount_ = count;
}

bool BlockProcessor::Convert(const PinBuffer& in, const PinBuffer* out) noexcept {
  const SampleKind kind = KindOf(in.format);
  if (kind == SampleKind::kNone) return false;
  const size_t width = BytesPerSample(kind);
  const int32_t n = NonNegative(in.count);

  // The input's count says how long the block is; the output's count is not always kept.
  if (out != nullptr && out->samples != nullptr) {
    const size_t bytes = width * static_cast<size_t>(n);
    if (in.samples == nullptr) {
      std::memset(out->samples, 0, bytes);
    } else if (out->samples != in.samples) {
      std::memmove(out->samples, in.samples, bytes);
    }
  }

  const int32_t k = std::min(n, capacity_);
  if (k == 0) return true;
  KeepTail(k);
  rawCount_ = 0;
  double* const buffer = doubles_;
  if (in.samples == nullptr) {
    std::memset(buffer, 0, sizeof(double) * static_cast<size_t>(k));
    return true;
  }
  switch (kind) {
    case SampleKind::kFloat64:
      std::memcpy(buffer, in.samples, sizeof(double) * static_cast<size_t>(k));
      break;
    case SampleKind::kFloat32:
      WidenFloat32(static_cast<const float*>(in.samples), buffer, k);
      break;
    case SampleKind::kInt32:
      WidenInt32(static_cast<const int32_t*>(in.samples), buffer, k);
      break;
    case SampleKind::kInt16:
      WidenInt16(in.samples, buffer, k);
      break;
    case SampleKind::kUInt8:
      WidenUInt8(in.samples, buffer, k);
      break;
    case SampleKind::kNone:
      break;
  }
  return true;
}

void BlockProcessor::CountClips(int channel, int32_t length, double level, const Settings& settings,
                                LevelRecord& levels) const noexcept {
  int32_t run = levels.TakeRun(channel);
  int32_t clips = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Both polarities clip, and so does a sample that is not a number or infinite; the
    // comparison is on the unscaled sample.
    if (!(std::fabs(doubles_[i]) < level)) {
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

void BlockProcessor::ProcessReference(const PinBuffer* const* inputs,
                                      const PinBuffer* const* outputs, const Settings& settings,
                                      LevelDetector (&detectors)[2], LevelRecord& levels) noexcept {
  if (inputs == nullptr) return;
  // The detector reads blockLength samples of the conversion buffer, never more than it has.
  const int32_t measured = std::min(NonNegative(settings.blockLength), capacity_);
  for (int c = 0; c < 2; ++c) {
    const PinBuffer* in = inputs[c];
    const PinBuffer* out = outputs != nullptr ? outputs[c] : nullptr;
    const bool converted = in != nullptr && Convert(*in, out);
    // Before Start and after Stop there is no conversion buffer: pass-through only.
    if (doubles_ == nullptr) continue;
    // The element-wise passes read doubles only.
    KeepTail(0);
    double peak = 0.0;
    double rms = 0.0;
    detectors[c].Run(doubles_, measured, peak, rms);
    levels.Publish(c, peak, rms);
    const SampleKind kind = converted ? KindOf(in->format) : SampleKind::kNone;
    CountClips(c, measured, ClipLevel(kind, settings.rangeLargest), settings, levels);
  }
}

// The fast path. One pass per stretch of samples does what the reference does in
// several: copy, keep, scale, square, largest square, sum and clip count. A stretch
// ends where the detector's window does, so that each window gets its own sums.
// Flattened: the steps it calls within this file are folded into it, as a call of each
// would cost about as much as a short block's samples.
[[gnu::flatten]] void BlockProcessor::Process(const PinBuffer* const* inputs,
                                              const PinBuffer* const* outputs,
                                              const Settings& settings,
                                              LevelDetector (&detectors)[2],
                                              LevelRecord& levels) noexcept {
  if (inputs == nullptr) return;
  // The audio path runs no x87 instruction (the 32-bit build's scalar steps are written
  // for SSE), so the scope leaves the x87 alone.
  const MaskedFloatScope masked(MaskedFloatScope::Subnormals::kFlush,
                                MaskedFloatScope::X87::kUnused);
  const int32_t measured = std::min(NonNegative(settings.blockLength), capacity_);
  if (ProcessAlike(inputs, outputs, measured, settings, detectors, levels)) return;
  for (int c = 0; c < 2; ++c) {
    const PinBuffer* in = inputs[c];
    const PinBuffer* out = outputs != nullptr ? outputs[c] : nullptr;
    // Before Start and after Stop there is no conversion buffer: pass-through only.
    if (doubles_ == nullptr) {
      if (in != nullptr) Convert(*in, out);
      continue;
    }
    // The buffer keeps what the right channel converts into it; the left channel's
    // samples below that need not be kept at all.
    const int32_t overwritten = c == 0 ? ConvertedCount(inputs[1]) : 0;
    const SampleKind kind = in != nullptr ? KindOf(in->format) : SampleKind::kNone;
    FusedBlock::Clips clips{ClipLevel(kind, settings.rangeLargest), settings.clipMaxCount,
                            levels.TakeRun(c), 0};
    ProcessChannel(kind, in, out, measured, overwritten, detectors[c], clips);
    detectors[c].FinishWindow();
    levels.Publish(c, detectors[c].peakDb(), detectors[c].rmsDb());
    levels.FinishClips(c, clips.run, clips.clips);
  }
}

bool BlockProcessor::ProcessAlike(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
                                  int32_t measured, const Settings& settings,
                                  LevelDetector (&detectors)[2], LevelRecord& levels) noexcept {
  if (doubles_ == nullptr) return false;
  const PinBuffer* const in[2] = {inputs[0], inputs[1]};
  if (in[0] == nullptr || in[1] == nullptr) return false;
  const SampleKind kind = KindOf(in[0]->format);
  const int32_t n = in[0]->count;
  // The whole block measured, nothing of an older one left beyond it as bytes.
  if (kind == SampleKind::kNone || KindOf(in[1]->format) != kind || in[1]->count != n ||
      n != measured || n <= 0 || rawCount_ > n) {
    return false;
  }
  const size_t bytes = BytesPerSample(kind) * static_cast<size_t>(n);
  Stretch stretch[2];
  for (int c = 0; c < 2; ++c) {
    const auto* from = static_cast<const unsigned char*>(in[c]->samples);
    if (from == nullptr) return false;
    // Without an output, or in place, there is nothing to copy; partly overlapping
    // blocks take the general way.
    const PinBuffer* const out = outputs != nullptr ? outputs[c] : nullptr;
    auto* to = out != nullptr ? static_cast<unsigned char*>(out->samples) : nullptr;
    if (to == from) {
      to = nullptr;
    } else if (to != nullptr && Overlap(from, to, bytes)) {
      return false;
    }
    // The right channel's bytes stay in the buffer; the left one's are replaced by them.
    stretch[c] = Stretch{kind, from, to, c == 1 ? kept_ : nullptr, to != nullptr ? n : 0};
  }
  const double level = ClipLevel(kind, settings.rangeLargest);
  for (int c = 0; c < 2; ++c) {
    FusedBlock::Clips clips{level, settings.clipMaxCount, levels.TakeRun(c), 0};
    ConvertRange(stretch[c], n, detectors[c], clips);
    levels.FinishClips(c, clips.run, clips.clips);
  }
  // Both channels' windows last, side by side.
  for (int c = 0; c < 2; ++c) detectors[c].FinishWindow();
  for (int c = 0; c < 2; ++c) levels.Publish(c, detectors[c].peakDb(), detectors[c].rmsDb());
  rawKind_ = kind;
  rawCount_ = n;
  return true;
}

int32_t BlockProcessor::ConvertedCount(const PinBuffer* in) const noexcept {
  if (in == nullptr || KindOf(in->format) == SampleKind::kNone) return 0;
  return std::min(NonNegative(in->count), capacity_);
}

void BlockProcessor::ProcessChannel(SampleKind kind, const PinBuffer* in, const PinBuffer* out,
                                    int32_t measured, int32_t overwritten, LevelDetector& detector,
                                    FusedBlock::Clips& clips) noexcept {
  if (kind == SampleKind::kNone) {
    // Nothing new to convert: the buffer is measured as it stands.
    MeasureBuffer(0, measured, detector, clips);
    return;
  }
  const size_t width = BytesPerSample(kind);
  const int32_t n = NonNegative(in->count);
  const int32_t converted = std::min(n, capacity_);
  // The input's count says how long the block is; the output's count is not always kept.
  int32_t copied = 0;
  if (out != nullptr && out->samples != nullptr) copied = n;
  const size_t copyBytes = width * static_cast<size_t>(copied);
  // What lies beyond this block stays, as doubles where the new bytes overwrite it.
  KeepTail(converted);

  if (in->samples == nullptr) {
    if (copied > 0) std::memset(out->samples, 0, copyBytes);
    std::memset(doubles_, 0, sizeof(double) * static_cast<size_t>(converted));
    rawCount_ = 0;
    MeasureBuffer(0, measured, detector, clips);
    return;
  }

  // The last block to fill [0, converted) keeps its bytes; a left channel longer than
  // the right one leaves only its tail, as doubles.
  const bool keeps = overwritten == 0;
  Stretch stretch{kind, static_cast<const unsigned char*>(in->samples), nullptr,
                  keeps ? kept_ : nullptr, 0};
  if (copied > 0 && out->samples != in->samples) {
    if (Overlap(stretch.from, out->samples, copyBytes)) {
      // Partly overlapping blocks: moved first, then read from where they now are.
      std::memmove(out->samples, stretch.from, copyBytes);
    } else {
      stretch.to = static_cast<unsigned char*>(out->samples);
      stretch.copied = copied;
    }
  }

  const int32_t fused = std::min(converted, measured);
  ConvertRange(stretch, fused, detector, clips);
  if (stretch.copied > fused) {
    std::memcpy(stretch.to + width * static_cast<size_t>(fused),
                stretch.from + width * static_cast<size_t>(fused),
                width * static_cast<size_t>(stretch.copied - fused));
  }
  if (keeps) {
    if (converted > fused) {
      std::memcpy(kept_ + width * static_cast<size_t>(fused),
                  stretch.from + width * static_cast<size_t>(fused),
                  width * static_cast<size_t>(converted - fused));
    }
    rawKind_ = kind;
    rawCount_ = converted;
  } else {
    if (converted > overwritten) {
      FusedBlock::Widen(kind, stretch.from + width * static_cast<size_t>(overwritten),
                        doubles_ + overwritten, converted - overwritten);
    }
    rawCount_ = std::min(rawCount_, overwritten);
  }
  // A block shorter than the measured length: the rest of the buffer is measured as it
  // stands, as the reference does.
  if (measured > converted) MeasureBuffer(converted, measured, detector, clips);
}

void BlockProcessor::ConvertRange(const Stretch& stretch, int32_t end, LevelDetector& detector,
                                  FusedBlock::Clips& clips) noexcept {
  const size_t width = BytesPerSample(stretch.kind);
  for (int32_t at = 0; at < end;) {
    // One pass ends at the window's end and at the end of the copy.
    int32_t stop = end;
    const int32_t window = detector.remaining();
    if (window > 0) stop = std::min(stop, at + window);
    if (at < stretch.copied) stop = std::min(stop, stretch.copied);
    const int32_t n = stop - at;
    const size_t offset = width * static_cast<size_t>(at);
    const FusedBlock::Sums sums = FusedBlock::Convert(
        stretch.kind, stretch.from + offset, at < stretch.copied ? stretch.to + offset : nullptr,
        stretch.keep != nullptr ? stretch.keep + offset : nullptr, n, detector.inputScale(), clips);
    if (window > 0) detector.Take(sums.max, sums.sum, sums.shift, n);
    at = stop;
  }
}

void BlockProcessor::MeasureBuffer(int32_t begin, int32_t end, LevelDetector& detector,
                                   FusedBlock::Clips& clips) const noexcept {
  const size_t width = BytesPerSample(rawKind_);
  for (int32_t at = begin; at < end;) {
    // A stretch ends at the window's end and where the kept bytes give way to doubles.
    const int32_t window = detector.remaining();
    int32_t n = window > 0 ? std::min(end - at, window) : end - at;
    if (at < rawCount_) n = std::min(n, rawCount_ - at);
    const FusedBlock::Sums sums =
        at < rawCount_ ? FusedBlock::Convert(rawKind_, kept_ + width * static_cast<size_t>(at),
                                             nullptr, nullptr, n, detector.inputScale(), clips)
                       : FusedBlock::Measure(doubles_ + at, n, detector.inputScale(), clips);
    if (window > 0) detector.Take(sums.max, sums.sum, sums.shift, n);
    at += n;
  }
}

}  // namespace quelmar
