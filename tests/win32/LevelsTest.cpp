// Levels of known signals through the DLL, read from the host's level items. A sine
// whose crest is at L dB relative to full scale reads L peak and L - 3.01 dB RMS once the
// smoothing has settled; full scale is the range's (32768 or 2147483392) for the float
// formats, while integer samples are taken at their own size (8-bit ones around their
// middle, on the 16-bit scale).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "refhost/SignalGenerator.h"
#include "support/EffectFixture.h"
#include "support/TestSupport.h"
#include "tests/support/ParamName.h"

namespace {

namespace abi = refhost::abi;
using refhost::PinFormat;

constexpr int32_t kRate = 44100;
constexpr int64_t kSettled = 3 * kRate;  // far more windows than the smoothing needs

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// How far integer samples of the format sit above the range's full scale.
double IntegerOffsetDb(PinFormat format, int range) {
  const double fullScale = range == 32 ? 2147483392.0 : 32768.0;
  switch (format) {
    case PinFormat::kInt32:
      return Db(2147483648.0 / fullScale);
    case PinFormat::kInt16:
    case PinFormat::kUInt8:
      return Db(32768.0 / fullScale);
    default:
      return 0.0;
  }
}

struct SineCase {
  const char* name;
  PinFormat format;
  int range;
  double leftDb;
  double rightDb;
};

void PrintTo(const SineCase& c, std::ostream* out) { *out << c.name; }

class SineLevels : public EffectTestP<SineCase> {};

TEST_P(SineLevels, ReadCrestAsPeakAndThreeDbLessAsRms) {
  const SineCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      Load(refhost::HostConfig{512, kRate, c.range == 32 ? abi::kRange32 : abi::kRange16}));
  effect().Start();
  testsupport::TwoSines sines(kRate, c.leftDb, c.rightDb);
  EXPECT_EQ(0, testsupport::Play(session(), sines, c.format, kSettled)) << "blocks altered";
  const testsupport::Levels levels = testsupport::ReadLevels(effect());
  const double offset = IntegerOffsetDb(c.format, c.range);
  const double halfPower = Db(std::sqrt(0.5));  // -3.0103 dB
  EXPECT_NEAR(c.leftDb + offset, levels.peak[0], 0.1);
  EXPECT_NEAR(c.rightDb + offset, levels.peak[1], 0.1);
  EXPECT_NEAR(c.leftDb + offset + halfPower, levels.rms[0], 0.1);
  EXPECT_NEAR(c.rightDb + offset + halfPower, levels.rms[1], 0.1);
  effect().Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SineLevels,
    ::testing::Values(SineCase{"F64_Range16_FullScale", PinFormat::kFloat64, 16, 0.0, -6.0},
                      SineCase{"F64_Range32_FullScale", PinFormat::kFloat64, 32, 0.0, -6.0},
                      SineCase{"F64_Range16_Quiet", PinFormat::kFloat64, 16, -60.0, -100.0},
                      SineCase{"F32_Range16", PinFormat::kFloat32, 16, -6.0, -20.0},
                      SineCase{"F32_Range32", PinFormat::kFloat32, 32, -6.0, -20.0},
                      SineCase{"I32_Range32", PinFormat::kInt32, 32, -6.0, -12.0},
                      SineCase{"I32_Range16", PinFormat::kInt32, 16, -20.0, -40.0},
                      SineCase{"I16_Range16", PinFormat::kInt16, 16, -6.0, -12.0},
                      SineCase{"I16_Range32", PinFormat::kInt16, 32, -6.0, -12.0},
                      SineCase{"U8_Range16", PinFormat::kUInt8, 16, -6.0, -12.0},
                      SineCase{"U8_Range32", PinFormat::kUInt8, 32, -6.0, -12.0}),
    [](const ::testing::TestParamInfo<SineCase>& p) { return std::string(p.param.name); });

struct SilenceCase {
  const char* name;
  PinFormat format;
  int range;
  const char* text;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class SilenceLevels : public EffectTestP<SilenceCase> {};

TEST_P(SilenceLevels, ReadTheFloorOfTheMeasurement) {
  const SilenceCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      Load(refhost::HostConfig{512, kRate, c.range == 32 ? abi::kRange32 : abi::kRange16}));
  effect().Start();
  refhost::SignalGenerator silence(refhost::SignalKind::kSilence, kRate, 0.0, 1000.0);
  EXPECT_EQ(0, testsupport::Play(session(), silence, c.format, kSettled));
  EXPECT_EQ(c.text, effect().ItemText(abi::kItemPeak));
  EXPECT_EQ(c.text, effect().ItemText(abi::kItemRms));
  effect().Stop();
}

// 8-bit silence is 128, their middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceLevels,
    ::testing::Values(SilenceCase{"F64_Range16", PinFormat::kFloat64, 16, "L: -150.0  R: -150.0"},
                      SilenceCase{"F64_Range32", PinFormat::kFloat64, 32, "L: -150.0  R: -150.0"},
                      SilenceCase{"I16_Range16", PinFormat::kInt16, 16, "L: -150.0  R: -150.0"},
                      SilenceCase{"U8_Range16", PinFormat::kUInt8, 16, "L: -150.0  R: -150.0"},
                      SilenceCase{"U8_Range32", PinFormat::kUInt8, 32, "L: -150.0  R: -150.0"}),
    [](const ::testing::TestParamInfo<SilenceCase>& p) { return std::string(p.param.name); });

struct RangeCase {
  int32_t answer;    // the host's GetSampleRange answer
  const char* text;  // the levels before the first window completes
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) {
  return out << "GetSampleRange answers " << c.answer;
}

class RangeAnswers : public EffectTestP<RangeCase> {};

// Until a window completes the levels sit at one quantisation step of the range.
TEST_P(RangeAnswers, SelectTheFullScale) {
  const RangeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(refhost::HostConfig{512, kRate, c.answer}));
  effect().Start();
  testsupport::ProcessConstant(effect(), 0.0, 512, 512);  // half of the 1024-sample window
  EXPECT_EQ(c.text, effect().ItemText(abi::kItemPeak));
  EXPECT_EQ(c.text, effect().ItemText(abi::kItemRms));
  effect().Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeAnswers,
                         ::testing::Values(RangeCase{1, "L: -90.3  R: -90.3"},
                                           RangeCase{0, "L: -90.3  R: -90.3"},
                                           RangeCase{-1, "L: -90.3  R: -90.3"},
                                           RangeCase{3, "L: -90.3  R: -90.3"},
                                           RangeCase{2, "L: -186.6  R: -186.6"}),
                         quelmar_test::ParamName());

// A sample at full scale reads 0 dB in either range; one just below does not.
TEST(FullScale, IsTheRangesFullScaleValue) {
  struct Case {
    int32_t range;
    double sample;
    const char* text;
  };
  const Case cases[] = {{abi::kRange16, 32768.0, "L: 0.0  R: 0.0"},
                        {abi::kRange16, -32768.0, "L: 0.0  R: 0.0"},
                        {abi::kRange32, 2147483392.0, "L: 0.0  R: 0.0"},
                        {abi::kRange32, 1073741696.0, "L: -6.0  R: -6.0"},
                        {abi::kRange16, 3276.8, "L: -20.0  R: -20.0"},
                        // -0.01 dB rounds to a zero, which reads without a sign.
                        {abi::kRange16, 32730.0, "L: 0.0  R: 0.0"}};
  for (const Case& c : cases) {
    refhost::HostSession session(testenv::Quelmar(), refhost::HostConfig{1024, kRate, c.range});
    ASSERT_TRUE(session.Load());
    session.effect().Start();
    testsupport::ProcessConstant(session.effect(), c.sample, 1024, 1024);
    EXPECT_EQ(c.text, session.effect().ItemText(abi::kItemPeak)) << c.sample;
    session.effect().Stop();
  }
}

// Broken samples read as an overload, huge ones their true level, and ordinary audio
// after them reads normally again. Enough windows each for the default smoothing.
TEST(BrokenSamples, ReadAsFullScaleAndOrdinaryAudioAfterThemNormally) {
  struct Case {
    double sample;
    const char* text;
  };
  const Case cases[] = {
      {std::nan(""), "L: 0.0  R: 0.0"},
      {-std::nan(""), "L: 0.0  R: 0.0"},
      {HUGE_VAL, "L: 0.0  R: 0.0"},
      {-HUGE_VAL, "L: 0.0  R: 0.0"},
      {1e300, "L: 5909.7  R: 5909.7"},                    // 20·log10(1e300 / 32768)
      {-1.7976931348623157e308, "L: 6074.8  R: 6074.8"},  // the largest double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    refhost::HostSession session(testenv::Quelmar(),
                                 refhost::HostConfig{1024, kRate, abi::kRange16});
    ASSERT_TRUE(session.Load());
    const refhost::EffectInstance& effect = session.effect();
    effect.Start();
    testsupport::ProcessConstant(effect, 3276.8, 100 * 1024, 1024);
    ASSERT_EQ("L: -20.0  R: -20.0", effect.ItemText(abi::kItemPeak));
    testsupport::ProcessConstant(effect, c.sample, 100 * 1024, 1024);
    EXPECT_EQ(c.text, effect.ItemText(abi::kItemPeak));
    EXPECT_EQ(c.text, effect.ItemText(abi::kItemRms));
    testsupport::ProcessConstant(effect, 3276.8, 300 * 1024, 1024);
    EXPECT_EQ("L: -20.0  R: -20.0", effect.ItemText(abi::kItemPeak));
    EXPECT_EQ("L: -20.0  R: -20.0", effect.ItemText(abi::kItemRms));
    effect.Stop();
  }
}

}  // namespace
