// A lighter sweep through the real DLL than the native one: sample rates, block sizes,
// pin layouts and formats, with guard zones around every buffer the host owns; and
// hostile samples, after which the level texts read normal audio again within two
// windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kOutputFill = 0x5A;

// count bytes between two guard zones.
class Guarded {
 public:
  Guarded(size_t count, uint8_t fill) : bytes_(count + 2 * kGuard, kGuardByte), count_(count) {
    std::fill(data(), data() + count, fill);
  }
  uint8_t* data() { return bytes_.data() + kGuard; }
  bool GuardsIntact() const {
    auto guard = [](uint8_t b) { return b == kGuardByte; };
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, guard) &&
           std::all_of(bytes_.end() - kGuard, bytes_.end(), guard);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_;
};

struct Format {
  const char* name;
  uint32_t flags;
  size_t width;
  int32_t range;
};
const Format kFormats[] = {{"F64", 0x02, 8, abi::kRange16},
                           {"F32", 0x20, 4, abi::kRange16},
                           {"I32", 0x04, 4, abi::kRange32},
                           {"I16", 0x08, 2, abi::kRange16},
                           {"U8", 0x10, 1, abi::kRange16}};

enum class Layout { kAgree, kInPlace, kPinsLonger, kBufferShorter };
const Layout kLayouts[] = {Layout::kAgree, Layout::kInPlace, Layout::kPinsLonger,
                           Layout::kBufferShorter};

// Random bytes, made into values of the layout's range: floating point within ±32768.
void FillNoise(const Format& f, uint8_t* at, int32_t count, uint32_t& seed) {
  for (int32_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double x = -32768.0 + 65536.0 * ((seed >> 8) / 16777216.0);
    if (f.flags == 0x02) {
      std::memcpy(at + 8 * i, &x, 8);
    } else if (f.flags == 0x20) {
      const float s = static_cast<float>(x);
      std::memcpy(at + 4 * i, &s, 4);
    } else {
      for (size_t k = 0; k < f.width; ++k)
        at[f.width * i + k] = static_cast<uint8_t>(seed >> (8 * k));
    }
  }
}

bool InRange(const std::string& text, double lowest) {
  double left = 0.0, right = 0.0;
  if (!testsupport::ParseLevels(text, &left, &right)) return false;
  for (double v : {left, right}) {
    if (!(v == -300.0 || (v >= lowest && v <= 0.0))) return false;
  }
  return true;
}

class DllSweep : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(DllSweep, StaysInsideTheHostsBuffersAndPassesThrough) {
  const int32_t rate = std::get<0>(GetParam());
  const int32_t n = std::get<1>(GetParam());
  uint32_t seed = 5u;
  for (const Format& f : kFormats) {
    for (Layout layout : kLayouts) {
      SCOPED_TRACE(::testing::Message() << f.name << ", layout " << static_cast<int>(layout));
      refhost::HostSession session(testenv::Quelmar(), refhost::HostConfig{n, rate, f.range});
      ASSERT_TRUE(session.Load());
      // The StreamInfo of Start sizes the conversion buffer.
      if (layout == Layout::kBufferShorter) session.SetBlockLength(n / 3);
      session.effect().Start();
      const int32_t count = layout == Layout::kPinsLonger ? 2 * n + 3 : n;
      const size_t bytes = f.width * static_cast<size_t>(count);
      const double lowest = f.range == abi::kRange32 ? -186.7 : -150.0;
      const int blocks = std::max(3, 3000 / std::max(count, 1));
      for (int b = 0; b < blocks; ++b) {
        std::vector<Guarded> in(2, Guarded(bytes, 0));
        std::vector<Guarded> out(2, Guarded(bytes, kOutputFill));
        std::vector<std::vector<uint8_t>> original(2);
        abi::PinBuffer inPin[2], outPin[2];
        abi::PinBuffer* inputs[2];
        abi::PinBuffer* outputs[2];
        for (int c = 0; c < 2; ++c) {
          FillNoise(f, in[c].data(), count, seed);
          original[c].assign(in[c].data(), in[c].data() + bytes);
          uint8_t* target = layout == Layout::kInPlace ? in[c].data() : out[c].data();
          inPin[c] = abi::PinBuffer{in[c].data(), f.flags, 0, {}, count, count};
          outPin[c] = abi::PinBuffer{target, f.flags, 0, {}, count, count};
          inputs[c] = &inPin[c];
          outputs[c] = &outPin[c];
        }
        ASSERT_EQ(1, session.effect().Process(inputs, outputs));
        for (int c = 0; c < 2; ++c) {
          SCOPED_TRACE(::testing::Message() << "block " << b << ", channel " << c);
          ASSERT_TRUE(in[c].GuardsIntact());
          ASSERT_TRUE(out[c].GuardsIntact());
          ASSERT_TRUE(std::equal(original[c].begin(), original[c].end(), in[c].data()));
          if (layout != Layout::kInPlace) {
            ASSERT_TRUE(std::equal(original[c].begin(), original[c].end(), out[c].data()));
          }
        }
        for (int32_t id : {abi::kItemPeak, abi::kItemRms}) {
          const std::string text = session.effect().ItemText(id);
          ASSERT_TRUE(InRange(text, lowest)) << "\"" << text << "\"";
        }
      }
      session.effect().Stop();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, DllSweep,
                         ::testing::Combine(::testing::Values(8000, 44100, 1234567),
                                            ::testing::Values(0, 1, 17, 2027, 8192)),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& p) {
                           return "rate" + std::to_string(std::get<0>(p.param)) + "_block" +
                                  std::to_string(std::get<1>(p.param));
                         });

struct HostileCase {
  const char* name;
  uint32_t flags;
  size_t width;
  double value;
};
const HostileCase kHostile[] = {
    {"F64_NaN", 0x02, 8, std::numeric_limits<double>::quiet_NaN()},
    {"F64_Inf", 0x02, 8, std::numeric_limits<double>::infinity()},
    {"F64_1e300", 0x02, 8, 1e300},
    {"F64_Subnormal", 0x02, 8, std::numeric_limits<double>::denorm_min()},
    {"F32_NaN", 0x20, 4, std::numeric_limits<double>::quiet_NaN()},
    {"F32_Inf", 0x20, 4, std::numeric_limits<double>::infinity()},
    {"I16_Min", 0x08, 2, -32768.0},
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class DllHostile : public ::testing::TestWithParam<HostileCase> {};

void FillBlock(testsupport::StereoBlock& block, uint32_t flags, int32_t count, double value,
               bool alternate) {
  for (int c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < count; ++i) {
      const double v = alternate && i % 2 == 1 ? -value : value;
      if (flags == 0x02) {
        std::memcpy(&block.input(c)[8 * i], &v, 8);
      } else if (flags == 0x20) {
        const float s = static_cast<float>(v);
        std::memcpy(&block.input(c)[4 * i], &s, 4);
      } else {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(&block.input(c)[2 * i], &s, 2);
      }
    }
  }
}

TEST_P(DllHostile, LevelTextsReadNormalAudioWithinTwoWindowsAfterHostileSamples) {
  const HostileCase& h = GetParam();
  constexpr int32_t kBlock = 256;  // the 1024-sample window in 4 blocks
  refhost::HostSession session(testenv::Quelmar(),
                               refhost::HostConfig{kBlock, 44100, abi::kRange16});
  ASSERT_TRUE(session.Load());
  // Every coefficient 0: each window's level stands alone.
  session.SaveState();
  std::vector<std::vector<uint8_t>> chunks = session.chunks();
  ASSERT_EQ(chunks.size(), 11u);
  for (size_t i = 7; i <= 10; ++i) {
    const double zero = 0.0;
    chunks[i].assign(8, 0);
    std::memcpy(chunks[i].data(), &zero, 8);
  }
  session.SetChunks(chunks);
  session.LoadState();
  session.effect().Start();

  testsupport::StereoBlock hostile(h.flags, h.width, kBlock);
  FillBlock(hostile, h.flags, kBlock, h.value, false);
  testsupport::StereoBlock normal(h.flags, h.width, kBlock);
  FillBlock(normal, h.flags, kBlock, 8192.0, true);  // a quarter of full scale: -12 dB

  for (int b = 0; b < 13; ++b) {  // ends a quarter into a window
    session.effect().Process(hostile.inputs(), hostile.outputs());
    for (int32_t id : {abi::kItemPeak, abi::kItemRms}) {
      double l = 0.0, r = 0.0;
      const std::string text = session.effect().ItemText(id);
      ASSERT_TRUE(testsupport::ParseLevels(text, &l, &r)) << "\"" << text << "\"";
    }
  }
  for (int b = 0; b < 8; ++b) session.effect().Process(normal.inputs(), normal.outputs());
  EXPECT_EQ("L: -12.0  R: -12.0", session.effect().ItemText(abi::kItemPeak));
  EXPECT_EQ("L: -12.0  R: -12.0", session.effect().ItemText(abi::kItemRms));
  session.effect().Stop();
}

INSTANTIATE_TEST_SUITE_P(Values, DllHostile, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& p) {
                           return p.param.name;
                         });

}  // namespace
