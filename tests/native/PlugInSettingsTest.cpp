// The effect object's measurement setters and its saved state, through the host's table
// and the native tests' fake host and panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/Exports.h"
#include "host/PlugIn.h"
#include "settings/SavedState.h"
#include "support/FakeHost.h"

namespace {

using quelmar::MeasurementField;
using quelmar::PinBuffer;
using quelmar::PlugIn;
using quelmar::SavedState;
using quelmar::UJEffect;
using quelmar_test::FakeHost;
using quelmar_test::PanelOp;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class PlugInSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { effect = Load(); }
  void TearDown() override {
    for (UJEffect* e : loaded_) UnLoadEffect(e);
  }
  UJEffect* Load() {
    UJEffect* e = LoadEffect(&FakeHost::Callback, 1, nullptr);
    if (e != nullptr) loaded_.push_back(e);
    return e;
  }
  PlugIn& plugin() { return *static_cast<PlugIn*>(effect); }
  void Start() { effect->table->Start(effect); }
  void Stop() { effect->table->Stop(effect); }
  void Save() { effect->table->SaveState(effect); }
  void LoadState() { effect->table->LoadState(effect); }
  std::vector<uint8_t> Bytes(const SavedState& state) {
    const auto bytes = state.Bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Every setting of the effect and the fake panel, as the saved state holds them.
  SavedState Current() {
    host.chunks.clear();
    Save();
    std::array<uint8_t, SavedState::kTotalBytes> bytes{};
    const std::vector<uint8_t> saved = host.SavedBytes();
    EXPECT_EQ(saved.size(), bytes.size());
    std::memcpy(bytes.data(), saved.data(), std::min(saved.size(), bytes.size()));
    return SavedState::FromBytes(bytes);
  }

  FakeHost host;
  UJEffect* effect = nullptr;

 private:
  std::vector<UJEffect*> loaded_;
};

TEST_F(PlugInSettingsTest, WindowLengthIsComparedBeforeItIsClamped) {
  Start();
  host.Clear();
  plugin().SetWindowLength(5.0);
  EXPECT_EQ(plugin().windowLength(), 2.0);
  EXPECT_EQ(plugin().detector(0).length(), 88200);
  EXPECT_EQ(plugin().detector(1).length(), 88200);
  // 5 differs from the stored 2: stored again, and the host hears of it again.
  plugin().SetWindowLength(5.0);
  // 2 equals the stored value: nothing at all.
  plugin().SetWindowLength(2.0);
  std::vector<int32_t> ops;
  for (const auto& call : host.calls) ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<int32_t>{quelmar::kBeginReconfigure, quelmar::kEndReconfigure,
                                       quelmar::kBeginReconfigure, quelmar::kEndReconfigure}));
  plugin().SetWindowLength(0.0);
  EXPECT_EQ(plugin().windowLength(), 0.002);
  EXPECT_EQ(plugin().detector(0).length(), 88);
}

TEST_F(PlugInSettingsTest, WindowLengthWhileStoppedWaitsForStart) {
  host.Clear();
  plugin().SetWindowLength(0.5);
  EXPECT_EQ(plugin().windowLength(), 0.5);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(plugin().detector(0).hasWindow());
  Start();
  EXPECT_EQ(plugin().detector(0).length(), 22050);
}

TEST_F(PlugInSettingsTest, NotANumberChangesNothingAndInfinityClamps) {
  Start();
  host.Clear();
  const double before = plugin().windowLength();
  plugin().SetWindowLength(kNaN);
  plugin().SetPeakRise(kNaN);
  plugin().SetPeakFall(kNaN);
  plugin().SetRmsRise(kNaN);
  plugin().SetRmsFall(kNaN);
  EXPECT_EQ(plugin().windowLength(), before);
  EXPECT_EQ(plugin().peakRise(), 0.0);
  EXPECT_FALSE(std::isnan(plugin().peakFall()));
  EXPECT_TRUE(host.calls.empty());  // no reconfiguration for a refused value
  plugin().SetWindowLength(kInf);
  EXPECT_EQ(plugin().windowLength(), 2.0);
  plugin().SetRmsFall(-kInf);
  EXPECT_EQ(plugin().rmsFall(), 0.0);
}

struct CoefficientCase {
  void (PlugIn::*set)(double) noexcept;
  double (PlugIn::*get)() const noexcept;
  double value;
  double stored;
};

TEST_F(PlugInSettingsTest, CoefficientsClampToZeroToOneWithoutTellingTheHost) {
  const CoefficientCase cases[] = {
      {&PlugIn::SetPeakFall, &PlugIn::peakFall, -0.5, 0.0},
      {&PlugIn::SetRmsRise, &PlugIn::rmsRise, 1.5, 1.0},
      {&PlugIn::SetPeakRise, &PlugIn::peakRise, 0.25, 0.25},
      {&PlugIn::SetRmsFall, &PlugIn::rmsFall, 0.75, 0.75},
  };
  Start();
  host.Clear();
  for (const CoefficientCase& c : cases) {
    (plugin().*c.set)(c.value);
    EXPECT_EQ((plugin().*c.get)(), c.stored) << c.value;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlugInSettingsTest, ACoefficientReachesBothDetectorsWhileRunning) {
  // With a rise of 1 the smoothed level never moves from where Start put it; with 0 it
  // jumps to the window's level.
  Start();
  plugin().SetPeakRise(1.0);
  // Four blocks of 256 complete the default window of 1024 samples.
  std::vector<double> loud(256, 16384.0);
  std::vector<double> out(loud.size());
  PinBuffer in{loud.data(), quelmar::kFormatFloat64, 0, 256, 256};
  PinBuffer through{out.data(), quelmar::kFormatFloat64, 0, 256, 256};
  const PinBuffer* inputs[2] = {&in, &in};
  const PinBuffer* outputs[2] = {&through, &through};
  const auto window = [&] {
    for (int b = 0; b < 4; ++b) plugin().Process(inputs, outputs);
  };
  window();
  for (int c = 0; c < 2; ++c) EXPECT_LT(plugin().levels().GetPeakDb(c), -80.0) << c;
  plugin().SetPeakRise(0.0);
  window();
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(plugin().levels().GetPeakDb(c), 20.0 * std::log10(0.5), 1e-6) << c;
  }
}

TEST_F(PlugInSettingsTest, ClipMaxCountClampsToOneToHundred) {
  const int32_t cases[][2] = {{0, 1}, {250, 100}, {-7, 1}, {50, 50}, {INT32_MAX, 100}};
  for (const auto& c : cases) {
    plugin().SetClipMaxCount(c[0]);
    EXPECT_EQ(plugin().clipMaxCount(), c[1]) << c[0];
  }
}

TEST_F(PlugInSettingsTest, SaveStateSendsTheDefaultsInElevenChunks) {
  host.Clear();
  Save();
  const std::vector<quelmar_test::Call> calls = host.HostCalls(quelmar::kSaveChunk);
  ASSERT_EQ(calls.size(), 11u);
  for (int c = 0; c < 11; ++c) EXPECT_EQ(calls[c].value, SavedState::ChunkBytes(c)) << c;
  SavedState expected;
  const double k = (0.3 / (1024.0 / 44100.0) - 1.0) / (0.3 / (1024.0 / 44100.0) + 1.0);
  expected.windowLength = 1024.0 / 44100.0;
  expected.peakFall = k;
  expected.rmsRise = k;
  expected.rmsFall = k;
  EXPECT_EQ(host.SavedBytes(), Bytes(expected));
}

TEST_F(PlugInSettingsTest, LoadStateClampsAndShowsTheKeptValues) {
  SavedState state = Current();
  state.windowLength = 5.0;
  state.clipMaxCount = 0;
  state.peakRise = 1.5;
  host.SetSavedBytes(Bytes(state));
  host.Clear();
  LoadState();
  EXPECT_EQ(host.HostCalls(quelmar::kLoadChunk).size(), 11u);
  EXPECT_EQ(plugin().windowLength(), 2.0);
  EXPECT_EQ(plugin().clipMaxCount(), 1);
  EXPECT_EQ(plugin().peakRise(), 1.0);
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kWindowLength)], 2.0);
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kClipMaxCount)], 1.0);
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kPeakRise)], 1.0);
  EXPECT_EQ(host.Count(PanelOp::kShowMeasurement), 6);
}

TEST_F(PlugInSettingsTest, LoadedLevelsAreLimitedAgainstThoseInPlace) {
  struct Case {
    double loaded[4];
    double kept[4];
  };
  const Case cases[] = {{{0.0, -6.0, -12.0, -48.0}, {0.0, -6.0, -12.0, -48.0}},
                        {{-20.0, -30.0, -40.0, -60.0}, {-6.0, -12.0, -40.0, -60.0}}};
  for (const Case& c : cases) {
    host.display = quelmar::DisplaySettings{{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0};
    SavedState state = Current();
    std::memcpy(state.levels, c.loaded, sizeof state.levels);
    host.SetSavedBytes(Bytes(state));
    LoadState();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host.display.levels[i], c.kept[i]) << i;
  }
}

TEST_F(PlugInSettingsTest, EachChunkIsPrefilledWithTheCurrentValue) {
  plugin().SetWindowLength(0.5);
  plugin().SetClipMaxCount(9);
  host.display.view = 1;
  const std::vector<uint8_t> current = Bytes(Current());
  host.chunks.clear();
  host.Clear();
  LoadState();  // no chunks to hand back: every buffer stays as the effect filled it
  std::vector<uint8_t> offered;
  for (const auto& call : host.HostCalls(quelmar::kLoadChunk)) {
    offered.insert(offered.end(), call.bytes.begin(), call.bytes.end());
  }
  EXPECT_EQ(offered, current);
  EXPECT_EQ(Bytes(Current()), current);
  EXPECT_EQ(host.CountHost(quelmar::kBeginReconfigure), 0);
}

TEST_F(PlugInSettingsTest, ALoadedWindowLengthResizesAtOnceWhileRunning) {
  SavedState state = Current();
  state.windowLength = 0.1;
  host.SetSavedBytes(Bytes(state));
  Start();
  host.Clear();
  LoadState();
  EXPECT_EQ(host.CountHost(quelmar::kBeginReconfigure), 1);
  EXPECT_EQ(host.CountHost(quelmar::kEndReconfigure), 1);
  EXPECT_EQ(plugin().detector(0).length(), 4410);
  EXPECT_EQ(plugin().detector(1).length(), 4410);
}

TEST_F(PlugInSettingsTest, ARoundTripSavesByteIdenticalStateInAFreshEffect) {
  plugin().SetWindowLength(0.123);
  plugin().SetPeakRise(0.1);
  plugin().SetPeakFall(0.2);
  plugin().SetRmsRise(0.3);
  plugin().SetRmsFall(0.4);
  plugin().SetClipMaxCount(42);
  host.display = quelmar::DisplaySettings{{3.0, -3.0, -20.0, -70.0}, 2, 1, 1, 2};
  const std::vector<uint8_t> saved = Bytes(Current());

  // The fresh effect's panel starts from the defaults again.
  host.display = quelmar::DisplaySettings{{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0};
  UJEffect* fresh = Load();
  ASSERT_NE(fresh, nullptr);
  host.SetSavedBytes(saved);
  fresh->table->LoadState(fresh);
  host.chunks.clear();
  fresh->table->SaveState(fresh);
  EXPECT_EQ(host.SavedBytes(), saved);
}

TEST_F(PlugInSettingsTest, DamagedStatesLoadWithinTheLimits) {
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> byte(0, 255);
  const double specials[] = {kNaN, kInf, -kInf, 1e300, -1e300, 5e-324, -0.0};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(92);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    if (round % 3 == 0) {
      // Values that are numbers of a kind the plain bytes rarely make.
      SavedState state = SavedState::FromBytes([&] {
        std::array<uint8_t, 92> a{};
        std::memcpy(a.data(), bytes.data(), 92);
        return a;
      }());
      const double special = specials[round % 7];
      state.windowLength = special;
      state.peakFall = special;
      state.levels[round % 4] = special;
      bytes = Bytes(state);
    }
    // Some hosts give back fewer bytes than they were asked for.
    if (round % 5 == 0) bytes.resize(static_cast<size_t>(byte(random)) % 92);
    if (round % 2 == 0) Start();
    host.SetSavedBytes(bytes);
    LoadState();
    SCOPED_TRACE(round);
    const double w = plugin().windowLength();
    EXPECT_TRUE(w >= 0.002 && w <= 2.0) << w;
    for (double c : {plugin().peakRise(), plugin().peakFall(), plugin().rmsRise(),
                     plugin().rmsFall()}) {
      EXPECT_TRUE(c >= 0.0 && c <= 1.0) << c;
    }
    EXPECT_GE(plugin().clipMaxCount(), 1);
    EXPECT_LE(plugin().clipMaxCount(), 100);
    const double* l = host.display.levels;
    EXPECT_TRUE(l[0] <= 48.0 && l[0] >= l[1] && l[1] >= l[2] && l[2] >= l[3] && l[3] >= -196.0)
        << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
    if (plugin().running()) {
      EXPECT_EQ(plugin().detector(0).length(),
                quelmar::LevelDetector::WindowSamples(44100, plugin().windowLength()));
      Stop();
    }
  }
}

}  // namespace
