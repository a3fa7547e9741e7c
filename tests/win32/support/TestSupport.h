#pragma once
// Blocks of pin samples and readings of the level items, shared by the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "refhost/AudioSource.h"
#include "refhost/EffectInstance.h"
#include "refhost/HostAbi.h"
#include "refhost/HostSession.h"
#include "refhost/PinFormatter.h"

namespace testsupport {

// Two input and two output pins of one block, each with room for count + spare samples
// so that writes past the count show.
class StereoBlock {
 public:
  StereoBlock(uint32_t format, size_t bytesPerSample, int32_t count, int32_t spare = 0);
  // The records point into the object itself.
  StereoBlock(const StereoBlock&) = delete;
  StereoBlock& operator=(const StereoBlock&) = delete;

  std::vector<uint8_t>& input(int c) { return input_[c]; }
  std::vector<uint8_t>& output(int c) { return output_[c]; }
  refhost::abi::PinBuffer& inRecord(int c) { return inRecord_[c]; }
  refhost::abi::PinBuffer& outRecord(int c) { return outRecord_[c]; }
  refhost::abi::PinBuffer** inputs() { return inputs_; }
  refhost::abi::PinBuffer** outputs() { return outputs_; }
  size_t countBytes() const { return countBytes_; }

 private:
  size_t countBytes_;
  std::vector<uint8_t> input_[2];
  std::vector<uint8_t> output_[2];
  refhost::abi::PinBuffer inRecord_[2];
  refhost::abi::PinBuffer outRecord_[2];
  refhost::abi::PinBuffer* inputs_[2];
  refhost::abi::PinBuffer* outputs_[2];
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

// "L: %.1f  R: %.1f" read back; false when the text has another form.
bool ParseLevels(const std::string& text, double* left, double* right);

struct Levels {
  double peak[2];
  double rms[2];
};
// Both level items of an effect; the test fails when either text has the wrong form.
Levels ReadLevels(const refhost::EffectInstance& effect);

// Processes frames of a constant 64-bit float value on both channels, in blocks of
// block samples, on the calling thread.
void ProcessConstant(const refhost::EffectInstance& effect, double value, int64_t frames,
                     int32_t block);

// Plays frames of a source through the session on the host's processing thread, as fast
// as possible, in the session's block length. Returns the blocks whose output differed
// from their input.
int64_t Play(refhost::HostSession& session, refhost::AudioSource& source, refhost::PinFormat format,
             int64_t frames);

// A source of two sines with their own crest levels (dBFS), the same frequency.
class TwoSines : public refhost::AudioSource {
 public:
  TwoSines(int32_t rate, double leftDb, double rightDb, double frequency = 997.0);
  int32_t sampleRate() const override { return rate_; }
  int64_t remainingFrames() const override { return -1; }
  size_t Read(double* left, double* right, size_t frames) override;

 private:
  int32_t rate_;
  double amplitude_[2];
  double frequency_;
  int64_t n_ = 0;
};

}  // namespace testsupport
