/*
 * Helpers that build sample buffers, drive an effect or a whole host session with them, and read
 * the levels back from the effect's texts. StereoBlock supplies the pin records that
 * ProcessConstant passes to an effect, while Play leaves the feeding to a BlockFeeder. Wrong
 * results are reported as non-fatal GoogleTest expectations, so the calling test goes on.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>

#include "refhost/BlockFeeder.h"

namespace testsupport {

// Each buffer has room for count + spare samples, but its record announces only count. The records
// point into the buffers, so resizing those afterwards would leave the records dangling.
StereoBlock::StereoBlock(uint32_t format, size_t bytesPerSample, int32_t count, int32_t spare)
    : countBytes_(bytesPerSample * static_cast<size_t>(count)) {
  const size_t bytes = bytesPerSample * static_cast<size_t>(count + spare);
  for (int c = 0; c < 2; ++c) {
    input_[c].assign(bytes, 0);
    output_[c].assign(bytes, 0);
    inRecord_[c] = refhost::abi::PinBuffer{input_[c].data(), format, 0, {}, count, count};
    outRecord_[c] = refhost::abi::PinBuffer{output_[c].data(), format, 0, {}, count, count};
    inputs_[c] = &inRecord_[c];
    outputs_[c] = &outRecord_[c];
  }
}

// The standard fixes the sequence of mt19937, so one seed gives the same bytes everywhere.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// "L: -12.0  R: -6.5" gives -12.0 and -6.5. The whole text must match, with two spaces before the
// R and one decimal each; otherwise both outputs stay untouched.
bool ParseLevels(const std::string& text, double* left, double* right) {
  static const std::regex kForm(R"(L: (-?[0-9]+\.[0-9])  R: (-?[0-9]+\.[0-9]))");
  std::smatch m;
  if (!std::regex_match(text, m, kForm)) return false;
  *left = std::stod(m[1]);
  *right = std::stod(m[2]);
  return true;
}

// Levels whose text does not parse stay 0, besides failing the test.
Levels ReadLevels(const refhost::EffectInstance& effect) {
  Levels levels{};
  const std::string peak = effect.ItemText(refhost::abi::kItemPeak);
  const std::string rms = effect.ItemText(refhost::abi::kItemRms);
  EXPECT_TRUE(ParseLevels(peak, &levels.peak[0], &levels.peak[1]))
      << "peak text \"" << peak << "\"";
  EXPECT_TRUE(ParseLevels(rms, &levels.rms[0], &levels.rms[1])) << "RMS text \"" << rms << "\"";
  return levels;
}

void ProcessConstant(const refhost::EffectInstance& effect, double value, int64_t frames,
                     int32_t block) {
  StereoBlock pins(refhost::abi::kFormatFloat64, sizeof(double), block);
  for (int c = 0; c < 2; ++c) {
    // The input is filled once, as every call below reuses the same block.
    for (int32_t i = 0; i < block; ++i) std::memcpy(&pins.input(c)[8 * i], &value, 8);
  }
  // Only whole blocks are sent: 1000 frames in blocks of 480 take 3 calls, 1440 frames. The block
  // must be positive for the loop to advance.
  for (int64_t done = 0; done < frames; done += block)
    effect.Process(pins.inputs(), pins.outputs());
}

int64_t Play(refhost::HostSession& session, refhost::AudioSource& source, refhost::PinFormat format,
             int64_t frames) {
  refhost::BlockFeeder feeder(session, source, refhost::PinFormatter(format, session.sampleRange()),
                              refhost::BlockFeeder::Settings{session.blockLength(), frames, false});
  feeder.Start();
  feeder.AllowUntil(frames);
  feeder.Join();
  // The mismatch count covers the whole run only if every frame was fed, so a shortfall fails the
  // test.
  EXPECT_EQ(frames, feeder.framesFed());
  return feeder.mismatchedBlocks();
}

// Levels are relative to an amplitude of 1.0: 0 dB gives 1.0 and -20 dB gives 0.1.
TwoSines::TwoSines(int32_t rate, double leftDb, double rightDb, double frequency)
    : rate_(rate),
      amplitude_{std::pow(10.0, leftDb / 20.0), std::pow(10.0, rightDb / 20.0)},
      frequency_(frequency) {}

size_t TwoSines::Read(double* left, double* right, size_t frames) {
  const double w = 2.0 * 3.14159265358979323846 * frequency_ / rate_;
  // n_ carries on from one call to the next, so the sine has no jump between blocks. The source
  // never runs dry.
  for (size_t i = 0; i < frames; ++i, ++n_) {
    const double s = std::sin(w * static_cast<double>(n_));
    left[i] = amplitude_[0] * s;
    right[i] = amplitude_[1] * s;
  }
  return frames;
}

}  // namespace testsupport
