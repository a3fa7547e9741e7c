// Samples no sane host sends but a broken one might: not-a-number, infinities, values
// whose square overflows, subnormals and the integer layouts' extremes, in whole blocks
// or as a single sample among normal audio. Every level read stays a number, a broken
// sample reads as full scale, and once normal audio is back the meter reads it again
// within two windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/FakeHost.h"
#include "support/HostedEffect.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::PinBuffer;
using quelmar_test::FakeHost;
using quelmar_test::HostedEffect;
using quelmar_test::SampleFormat;

constexpr int32_t kBlock = 256;
constexpr int32_t kWindow = 1024;  // the default window at 44100 Hz: 4 blocks
// Hostile blocks end a quarter into a window, so the first window after them still
// holds some; the second one is clean.
constexpr int kHostileBlocks = 13;

const SampleFormat& Format(const char* name) {
  for (const SampleFormat& f : quelmar_test::kSampleFormats) {
    if (std::string(f.name) == name) return f;
  }
  return quelmar_test::kSampleFormats[0];
}

struct HostileCase {
  const char* name;
  const char* format;
  double value;  // encoded in the case's format
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const HostileCase kCases[] = {
    {"F64_NaN",        "F64", kNaN},
    {"F64_PlusInf",    "F64", kInf},
    {"F64_MinusInf",   "F64", -kInf},
    {"F64_1e300",      "F64", 1e300},   // its square overflows
    {"F64_Minus1e300", "F64", -1e300},
    {"F64_Max",        "F64", std::numeric_limits<double>::max()},
    {"F64_1e150",      "F64", 1e150},   // finite power, thousands of dB
    {"F64_Subnormal",  "F64", std::numeric_limits<double>::denorm_min()},
    {"F64_SmallNormal","F64", std::numeric_limits<double>::min()},
    {"F32_NaN",        "F32", kNaN},
    {"F32_PlusInf",    "F32", kInf},
    {"F32_MinusInf",   "F32", -kInf},
    {"F32_Max",        "F32", static_cast<double>(std::numeric_limits<float>::max())},
    {"F32_Subnormal",  "F32", static_cast<double>(std::numeric_limits<float>::denorm_min())},
    {"I32_Min",        "I32", -2147483648.0},
    {"I32_Max",        "I32", 2147483647.0},
    {"I16_Min",        "I16", -32768.0},
    {"I16_Max",        "I16", 32767.0},
    {"U8_Max",         "U8",  255.0},
    {"U8_Min",         "U8",  0.0},
};
// clang-format on

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<HostileCase>& p) { return p.param.name; }

class HostileSamples : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    host.makePanel = false;
    host.sampleRate = 44100;
    host.blockLength = kBlock;
    host.streamBlockLength = kBlock;
    host.sampleRange = format().sampleRange;
  }

  const SampleFormat& format() const { return Format(GetParam().format); }
  // A quarter of full scale in the case's format, sign alternating: -12.04 dB peak and
  // RMS. 8-bit samples swing a quarter of their range around 128.
  double normalValue(int32_t i) const {
    const double a = format().width == 1 ? 32.0 : quelmar_test::FullScaleOf(format()) / 4.0;
    const double centre = format().width == 1 ? 128.0 : 0.0;
    return centre + ((i % 2 == 0) ? a : -a);
  }
  double normalDb() const { return 20.0 * std::log10(0.25); }

  // One block on both channels: normal audio, with the hostile value in every sample, in
  // one sample, or nowhere.
  enum class Hostile { kNone, kEverySample, kOneSample };
  void Feed(HostedEffect& effect, Hostile hostile) {
    const SampleFormat& f = format();
    std::vector<unsigned char> bytes(f.width * kBlock);
    std::vector<unsigned char> out(bytes.size());
    for (int32_t i = 0; i < kBlock; ++i) {
      const bool bad =
          hostile == Hostile::kEverySample || (hostile == Hostile::kOneSample && i == 77);
      EncodeSample(f, bad ? GetParam().value : normalValue(i), bytes.data() + f.width * i);
    }
    PinBuffer in{bytes.data(), f.flags, 0, kBlock, kBlock};
    PinBuffer outPin{out.data(), f.flags, 0, kBlock, kBlock};
    ASSERT_EQ(1, effect.Process(&in, &outPin, &in, &outPin));
    ASSERT_EQ(bytes, out) << "the hostile block did not pass through";
  }

  void ExpectFinite(HostedEffect& effect, const char* when) {
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(std::isfinite(effect.peakDb(c))) << when << ": peak " << effect.peakDb(c);
      ASSERT_TRUE(std::isfinite(effect.rmsDb(c))) << when << ": RMS " << effect.rmsDb(c);
    }
  }

  FakeHost host;
};

TEST_P(HostileSamples, LevelsStayNumbersAndFollowNormalAudioWithinTwoWindows) {
  for (Hostile hostile : {Hostile::kEverySample, Hostile::kOneSample}) {
    SCOPED_TRACE(hostile == Hostile::kEverySample ? "every sample" : "one sample");
    HostedEffect effect;
    ASSERT_TRUE(effect.loaded());
    effect.Start();
    // Each window's level stands alone, so a level that recovers is exactly the window's.
    effect.plugin().SetPeakFall(0.0);
    effect.plugin().SetRmsRise(0.0);
    effect.plugin().SetRmsFall(0.0);
    ASSERT_EQ(effect.plugin().peakRise(), 0.0);

    for (int b = 0; b < 2 * kWindow / kBlock; ++b)
      ASSERT_NO_FATAL_FAILURE(Feed(effect, Hostile::kNone));
    ASSERT_NEAR(effect.peakDb(0), normalDb(), 1e-9);

    for (int b = 0; b < kHostileBlocks; ++b) {
      ASSERT_NO_FATAL_FAILURE(Feed(effect, hostile));
      ASSERT_NO_FATAL_FAILURE(ExpectFinite(effect, "hostile"));
    }
    // A window of nothing but broken samples reads as an overload, not as the last good
    // level; one of huge samples reads their true level.
    const double value = GetParam().value;
    if (hostile == Hostile::kEverySample && !std::isfinite(value)) {
      EXPECT_NEAR(effect.peakDb(0), 0.0, 1e-9);
      EXPECT_NEAR(effect.rmsDb(0), 0.0, 1e-9);
    } else if (hostile == Hostile::kEverySample && format().width == 8 &&
               std::fabs(value) > quelmar_test::FullScaleOf(format())) {
      const double trueDb =
          20.0 * std::log10(std::fabs(value) / quelmar_test::FullScaleOf(format()));
      EXPECT_NEAR(effect.peakDb(0), trueDb, 1e-9 * std::max(1.0, std::fabs(trueDb)));
    }
    for (int b = 0; b < 2 * kWindow / kBlock; ++b) {
      ASSERT_NO_FATAL_FAILURE(Feed(effect, Hostile::kNone));
      ASSERT_NO_FATAL_FAILURE(ExpectFinite(effect, "after"));
    }
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(effect.peakDb(c), normalDb(), 1e-9) << "channel " << c << " peak did not recover";
      EXPECT_NEAR(effect.rmsDb(c), normalDb(), 1e-9) << "channel " << c << " RMS did not recover";
    }
    effect.Stop();
  }
}

TEST_P(HostileSamples, DefaultSmoothingStaysFiniteAndSettlesOnNormalAudio) {
  HostedEffect effect;
  ASSERT_TRUE(effect.loaded());
  effect.Start();
  for (int b = 0; b < kHostileBlocks; ++b) {
    ASSERT_NO_FATAL_FAILURE(Feed(effect, Hostile::kEverySample));
    ASSERT_NO_FATAL_FAILURE(ExpectFinite(effect, "hostile"));
  }
  // 300 windows: even a level thousands of dB high falls back with the default
  // coefficient of 0.856 per window.
  for (int b = 0; b < 300 * kWindow / kBlock; ++b) {
    ASSERT_NO_FATAL_FAILURE(Feed(effect, Hostile::kNone));
    ASSERT_NO_FATAL_FAILURE(ExpectFinite(effect, "after"));
  }
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(effect.peakDb(c), normalDb(), 0.01) << "channel " << c;
    EXPECT_NEAR(effect.rmsDb(c), normalDb(), 0.01) << "channel " << c;
  }
  effect.Stop();
}

INSTANTIATE_TEST_SUITE_P(Values, HostileSamples, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
