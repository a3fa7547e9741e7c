/*
 * Builds the sample blocks and pin records for a set of named cases once, in the constructor, and
 * then replays them through an effect's Process in rotation. Each entry of kSampleFormats gets
 * nine cases, and one last case carries a flag value of its own. The pins point into buffers owned
 * by the stored scenarios, so the object must outlive any use of them. RunBlocks does not refill
 * the buffers between rounds.
 */
#include "realtime/ProcessScenarios.h"

#include <cmath>
#include <limits>

#include "support/SampleFormat.h"

namespace quelmar_test {

namespace {

enum class Content { kNoise, kNaN, kInf, kFullScaleRuns };

// Gives the sample at index i as a double in the format's own scale. Where the condition rules out
// NaN or infinity, the format's lowest or highest value stands in.
double Value(const SampleFormat& f, Content content, int32_t i, uint32_t& random) {
  switch (content) {
    case Content::kNaN:
      return f.width >= 4 && f.flags != 0x04 ? std::numeric_limits<double>::quiet_NaN() : f.low;
    case Content::kInf:
      return f.width >= 4 && f.flags != 0x04 ? std::numeric_limits<double>::infinity() : f.high;
    case Content::kFullScaleRuns:
      // Five samples at the top, then three at zero, repeating every eight: indices 0 to 4 are
      // high, 5 to 7 are not.
      return (i % 8) < 5 ? f.high : 0.0;
    case Content::kNoise:
      break;
  }
  // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The state is
  // passed by reference, so the sequence runs on across channels and scenarios, and the fixed seed
  // makes it the same every time.
  random = random * 1664525u + 1013904223u;
  // Dividing by 2^32 gives a fraction from 0 up to but not including 1.
  const double x = f.low + (f.high - f.low) * (random / 4294967296.0);
  return f.width < 8 && f.flags != 0x20 ? std::floor(x) : x;
}

}  // namespace

ProcessScenarios::ProcessScenarios(int32_t n) {
  uint32_t random = 99u;
  auto add = [&](const std::string& name, const SampleFormat& f, Content content, int32_t count,
                 bool inPlace, bool nullInput, bool nullOutput, uint32_t flags) {
    Scenario s;
    s.name = name;
    for (int c = 0; c < 2; ++c) {
      s.in[c].resize(f.width * static_cast<size_t>(count));
      s.out[c].resize(s.in[c].size());
      for (int32_t i = 0; i < count; ++i) {
        EncodeSample(f, Value(f, content, i, random),
                     s.in[c].data() + f.width * static_cast<size_t>(i));
      }
    }
    scenarios_.push_back(std::move(s));
    // Pointers are taken only once the scenario is in its final owner. When scenarios_ grows
    // later, the scenarios are moved, and a moved vector keeps its heap block, so the pins stay
    // valid.
    Scenario& t = scenarios_.back();
    for (int c = 0; c < 2; ++c) {
      void* input = nullInput ? nullptr : t.in[c].data();
      // A null output wins over in place; in place means that the output pin shares the input's
      // buffer.
      void* output = nullOutput ? nullptr : inPlace ? t.in[c].data() : t.out[c].data();
      t.inPin[c] = quelmar::PinBuffer{input, flags, 0, count, count};
      t.outPin[c] = quelmar::PinBuffer{output, flags, 0, count, count};
    }
  };
  for (const SampleFormat& f : kSampleFormats) {
    const std::string name = f.name;
    add(name + " noise", f, Content::kNoise, n, false, false, false, f.flags);
    add(name + " in place", f, Content::kNoise, n, true, false, false, f.flags);
    add(name + " without input", f, Content::kNoise, n, false, true, false, f.flags);
    add(name + " without output", f, Content::kNoise, n, false, false, true, f.flags);
    // With n = 64 these pins hold 131 samples, and the shorter ones below hold 32.
    add(name + " pins longer", f, Content::kNoise, 2 * n + 3, false, false, false, f.flags);
    add(name + " pins shorter", f, Content::kNoise, n / 2, false, false, false, f.flags);
    add(name + " full-scale runs", f, Content::kFullScaleRuns, n, false, false, false, f.flags);
    add(name + " NaN", f, Content::kNaN, n, false, false, false, f.flags);
    add(name + " infinity", f, Content::kInf, n, false, false, false, f.flags);
  }
  add("no format bit", kSampleFormats[0], Content::kNoise, n, false, false, false, 0x100);
}

int ProcessScenarios::RunBlocks(HostedEffect& effect, int calls) noexcept {
  int failures = 0;
  for (int i = 0; i < calls; ++i) {
    // Starts from the first scenario on each call, so covering them all takes at least size()
    // calls.
    Scenario& s = scenarios_[static_cast<size_t>(i) % scenarios_.size()];
    if (effect.Process(&s.inPin[0], &s.outPin[0], &s.inPin[1], &s.outPin[1]) != 1) ++failures;
  }
  return failures;
}

}  // namespace quelmar_test
