// The effect object's measurement setters and its saved state, through the host's table
// and the native tests' fake host and panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "host/EntryPoints.h"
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

// Gives each test a loaded but stopped effect and a fake host of its own. The host is a member, so
// it exists before SetUp loads the effect and outlives the unloading in TearDown. Tests reach the
// effect in two ways: through the host's table, as Start, Stop, Save and LoadState do, and
// directly through plugin().
class PlugInSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { effect = Load(); }
  void TearDown() override {
    for (UJEffect* e : loaded_) quelmar::UnLoadEffect(e);
  }
  // Keeps every effect it makes for TearDown, so a test may load more of them and must not unload
  // them itself. The result can be null, which the tests that call it check before use.
  UJEffect* Load() {
    UJEffect* e = quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 1, nullptr);
    if (e != nullptr) loaded_.push_back(e);
    return e;
  }
  // The cast holds because the effect that LoadEffect returns is a PlugIn object; effect must not
  // be null here.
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
    // Old chunks must go first, or SavedBytes would return them in front of this save's. The new
    // chunks stay in the host afterwards, so a test that wants it empty has to clear it again.
    host.chunks.clear();
    Save();
    std::array<uint8_t, SavedState::kTotalBytes> bytes{};
    const std::vector<uint8_t> saved = host.SavedBytes();
    EXPECT_EQ(saved.size(), bytes.size());
    // EXPECT_EQ does not stop the function, so the copy is limited to the shorter size; after a
    // short save the rest stays zero.
    std::memcpy(bytes.data(), saved.data(), std::min(saved.size(), bytes.size()));
    return SavedState::FromBytes(bytes);
  }

  FakeHost host;
  UJEffect* effect = nullptr;

 private:
  std::vector<UJEffect*> loaded_;
};

// The setter compares the raw argument with the stored length and clamps only afterwards. Any
// value out of range therefore counts as a change each time, even when the clamped result is what
// is already stored.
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
  // At 44100 samples a second the lower limit of 0.002 s is 88.2 samples, cut to 88; the upper
  // limit of 2 s gave 88200 above.
  plugin().SetWindowLength(0.0);
  EXPECT_EQ(plugin().windowLength(), 0.002);
  EXPECT_EQ(plugin().detector(0).length(), 88);
}

// While the effect is stopped there are no windows to resize, so the value is just stored and the
// host hears nothing. Start then builds the windows from it: 0.5 s is 22050 samples.
TEST_F(PlugInSettingsTest, WindowLengthWhileStoppedWaitsForStart) {
  host.Clear();
  plugin().SetWindowLength(0.5);
  EXPECT_EQ(plugin().windowLength(), 0.5);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(plugin().detector(0).hasWindow());
  Start();
  EXPECT_EQ(plugin().detector(0).length(), 22050);
}

// NaN is not equal to anything, itself included, so the setter's comparison alone would take it
// for a change and clamping by comparisons could let it through. It has to be refused before
// either step. Infinity is ordered and so ends at a limit like any other large value.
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

// Holds a setter and its getter as member pointers, so that one loop can check all four
// coefficients.
struct CoefficientCase {
  void (PlugIn::*set)(double) noexcept;
  double (PlugIn::*get)() const noexcept;
  double value;
  double stored;
};

// Unlike a new window length, a coefficient changes no buffer sizes, so no reconfiguration is
// announced even while the effect runs.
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
  // Set after Start on purpose: the detectors already exist, so the value has to be passed on to
  // them and not only stored.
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
  // Start left the level below -80 dB, and a rise of 1 keeps it there although a full window of
  // loud samples has gone by.
  for (int c = 0; c < 2; ++c) EXPECT_LT(plugin().levels().GetPeakDb(c), -80.0) << c;
  plugin().SetPeakRise(0.0);
  window();
  for (int c = 0; c < 2; ++c) {
    // A sample of 16384 measures as 0.5 of full scale, about -6.02 dB. Both channels read the same
    // input, so a detector that missed the new coefficient would show up by its channel number.
    EXPECT_NEAR(plugin().levels().GetPeakDb(c), 20.0 * std::log10(0.5), 1e-6) << c;
  }
}

// INT32_MAX and the negative count check that both ends clamp without wrapping round.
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
  // The order and the size of the chunks are part of the saved format, so the sizes are compared
  // one by one and not only as a total.
  for (int c = 0; c < 11; ++c) EXPECT_EQ(calls[c].value, SavedState::ChunkBytes(c)) << c;
  SavedState expected;
  // The default coefficient follows from the default window: 0.3 s divided by 1024/44100 s is
  // about 12.92, and 11.92 / 13.92 gives about 0.8563. The expected peakRise is not set here,
  // because it keeps its own default.
  const double k = (0.3 / (1024.0 / 44100.0) - 1.0) / (0.3 / (1024.0 / 44100.0) + 1.0);
  expected.windowLength = 1024.0 / 44100.0;
  expected.peakFall = k;
  expected.rmsRise = k;
  expected.rmsFall = k;
  EXPECT_EQ(host.SavedBytes(), Bytes(expected));
}

TEST_F(PlugInSettingsTest, LoadStateClampsAndShowsTheKeptValues) {
  // Starting from the current state keeps the other fields valid, so only the three changed ones
  // need clamping.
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
  // The panel must be given the values after clamping: 2 and not the loaded 5, or it would show a
  // setting that the effect does not use.
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kWindowLength)], 2.0);
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kClipMaxCount)], 1.0);
  EXPECT_EQ(host.shown[static_cast<int>(MeasurementField::kPeakRise)], 1.0);
  EXPECT_EQ(host.Count(PanelOp::kShowMeasurement), 6);
}

// A saved chain comes back whole, whatever is in place; only a set that is no chain
// goes level by level, each limited against the levels of that moment.
TEST_F(PlugInSettingsTest, LoadedLevelsComeBackAsSavedWhenTheyFormAChain) {
  // The levels run from highest to lowest, and a chain is 48 >= first >= second >= third >= fourth
  // >= -196, equal neighbours allowed. The field whole says which panel operation is expected: one
  // that sets all four levels, or four that set one each.
  struct Case {
    const char* name;
    double loaded[4];
    double kept[4];
    bool whole;
  };
  const Case cases[] = {
      {"the same", {0.0, -6.0, -12.0, -48.0}, {0.0, -6.0, -12.0, -48.0}, true},
      {"all below", {-20.0, -30.0, -40.0, -60.0}, {-20.0, -30.0, -40.0, -60.0}, true},
      {"the extremes", {48.0, 48.0, -196.0, -196.0}, {48.0, 48.0, -196.0, -196.0}, true},
      {"alarm above max", {-20.0, -10.0, -40.0, -60.0}, {-6.0, -10.0, -40.0, -60.0}, false},
      {"max beyond 48", {60.0, -30.0, -40.0, -60.0}, {48.0, -12.0, -40.0, -60.0}, false},
      {"a NaN", {-20.0, kNaN, -40.0, -60.0}, {-6.0, -6.0, -40.0, -60.0}, false},
  };
  // In "alarm above max" the first level wants -20 but stops at its neighbour's -6; the second may
  // then take -10, between -6 and -12. In "max beyond 48" the first stops at 48 and the second
  // wants -30 but stops at the third's old -12. A NaN leaves its level as it was. The order
  // matters, since each level is limited by neighbours that may not have been loaded yet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs the same starting levels, because the level-by-level results depend on what
    // is in place.
    host.display = quelmar::DisplaySettings{{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0};
    SavedState state = Current();
    std::memcpy(state.levels, c.loaded, sizeof state.levels);
    host.SetSavedBytes(Bytes(state));
    host.Clear();
    LoadState();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host.display.levels[i], c.kept[i]) << i;
    EXPECT_EQ(host.Count(PanelOp::kSetZoneLevels), c.whole ? 1 : 0);
    EXPECT_EQ(host.Count(PanelOp::kApplyZoneLevel), c.whole ? 0 : 4);
  }
}

// A host may hand back nothing for a chunk, and the effect then reads its own buffer again.
// Prefilling it with the current value makes such a load change nothing; a zeroed buffer would
// reset the setting.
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

// The state is taken and changed before Start, so the new length can only arrive through
// LoadState. One begin and end pair covers both detectors, and 0.1 s makes 4410 samples.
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

// Every state a user can reach saves, loads into a fresh effect and saves again as the
// same 92 bytes. The display settings are the fake panel's, set as its operations
// would leave them.
TEST_F(PlugInSettingsTest, EveryReachableStateSavesTheSameBytesFromAFreshEffect) {
  using quelmar::DisplaySettings;
  const DisplaySettings defaults{{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0};
  struct Case {
    const char* name;
    DisplaySettings display;
    // Empty for the cases that differ only in the display settings; calling an empty std::function
    // would throw, hence the test before the call.
    std::function<void(PlugIn&)> reach;
  };
  const auto levels = [&](double a, double b, double c, double d, int32_t type) {
    DisplaySettings s = defaults;
    s.levels[0] = a;
    s.levels[1] = b;
    s.levels[2] = c;
    s.levels[3] = d;
    s.meterType = type;
    return s;
  };
  const auto with = [&](int32_t DisplaySettings::*field, int32_t value) {
    DisplaySettings s = defaults;
    s.*field = value;
    return s;
  };
  // The inner lambda takes k by value because it runs after this helper has returned.
  const auto allCoefficients = [](double k) {
    return [k](PlugIn& e) {
      e.SetPeakRise(k);
      e.SetPeakFall(k);
      e.SetRmsRise(k);
      e.SetRmsFall(k);
    };
  };
  const Case cases[] = {
      {"default", defaults, nullptr},
      {"K-20", with(&DisplaySettings::meterType, 1), nullptr},
      {"K-14", with(&DisplaySettings::meterType, 2), nullptr},
      {"K-12", with(&DisplaySettings::meterType, 3), nullptr},
      {"levels down", levels(-20.0, -30.0, -40.0, -60.0, 0), nullptr},
      {"levels down, then K-20", levels(-20.0, -30.0, -40.0, -60.0, 1), nullptr},
      {"levels up, then K-12", levels(40.0, 30.0, 20.0, 10.0, 3), nullptr},
      {"the extremes", levels(48.0, 0.0, -100.0, -196.0, 0), nullptr},
      {"all at the top", levels(48.0, 48.0, 48.0, 48.0, 0), nullptr},
      {"all at the bottom", levels(-196.0, -196.0, -196.0, -196.0, 2), nullptr},
      {"view Peak", with(&DisplaySettings::view, 0), nullptr},
      {"view RMS", with(&DisplaySettings::view, 1), nullptr},
      {"peak Hold", with(&DisplaySettings::maxStylePeak, 1), nullptr},
      {"peak Fall", with(&DisplaySettings::maxStylePeak, 2), nullptr},
      {"RMS Hold", with(&DisplaySettings::maxStyleRms, 1), nullptr},
      {"RMS Fall", with(&DisplaySettings::maxStyleRms, 2), nullptr},
      {"window 0.002", defaults, [](PlugIn& e) { e.SetWindowLength(0.002); }},
      {"window 2", defaults, [](PlugIn& e) { e.SetWindowLength(2.0); }},
      {"window 0.8563", defaults, [](PlugIn& e) { e.SetWindowLength(0.8563); }},
      {"coefficients 0", defaults, allCoefficients(0.0)},
      {"coefficients 1", defaults, allCoefficients(1.0)},
      {"coefficients 0.8563", defaults, allCoefficients(0.8563)},
      {"a typed -0", defaults,
       [](PlugIn& e) {
         // The default is 0.0 and -0.0 compares equal to it, so 0.5 comes first to make the second
         // call a real change. The two zeros differ in their bytes, so whichever one is kept must
         // also survive the load into an effect that starts at 0.0.
         e.SetPeakRise(0.5);
         e.SetPeakRise(-0.0);
       }},
      {"clip count 1", defaults, [](PlugIn& e) { e.SetClipMaxCount(1); }},
      {"clip count 100", defaults, [](PlugIn& e) { e.SetClipMaxCount(100); }},
      {"clip count 3 again", defaults,
       [](PlugIn& e) {
         e.SetClipMaxCount(50);
         e.SetClipMaxCount(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.display = c.display;
    UJEffect* first = Load();
    ASSERT_NE(first, nullptr);
    if (c.reach) c.reach(*static_cast<PlugIn*>(first));
    // Without this the bytes of the previous case would be counted into this save.
    host.chunks.clear();
    first->table->SaveState(first);
    const std::vector<uint8_t> saved = host.SavedBytes();
    ASSERT_EQ(saved.size(), static_cast<size_t>(SavedState::kTotalBytes));

    // The fresh effect's panel starts from the defaults.
    host.display = defaults;
    // The first effect stays loaded beside this one until TearDown. With the panel back at its
    // defaults, a changed setting in the second save can only have come through LoadState.
    UJEffect* fresh = Load();
    ASSERT_NE(fresh, nullptr);
    host.SetSavedBytes(saved);
    fresh->table->LoadState(fresh);
    host.chunks.clear();
    fresh->table->SaveState(fresh);
    EXPECT_EQ(host.SavedBytes(), saved);
  }
}

// All rounds use one effect, so each damaged state also meets whatever the round before left
// behind. The fixed seed makes a failing round repeatable.
TEST_F(PlugInSettingsTest, DamagedStatesLoadWithinTheLimits) {
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> byte(0, 255);
  const double specials[] = {kNaN, kInf, -kInf, 1e300, -1e300, 5e-324, -0.0};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(92);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    // Random bytes seldom form NaN, an infinity or a subnormal, so every third round plants one of
    // these special values in two measurements and one level. The periods 3, 7 and 4 share no
    // factor, so over the rounds each special value meets each level.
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
    // Even rounds load into a running effect, where a new length resizes the windows at once, and
    // odd rounds into a stopped one.
    if (round % 2 == 0) Start();
    host.SetSavedBytes(bytes);
    LoadState();
    SCOPED_TRACE(round);
    const double w = plugin().windowLength();
    // Written as two comparisons that must both be true, so NaN fails as well.
    EXPECT_TRUE(w >= 0.002 && w <= 2.0) << w;
    for (double c :
         {plugin().peakRise(), plugin().peakFall(), plugin().rmsRise(), plugin().rmsFall()}) {
      EXPECT_TRUE(c >= 0.0 && c <= 1.0) << c;
    }
    EXPECT_GE(plugin().clipMaxCount(), 1);
    EXPECT_LE(plugin().clipMaxCount(), 100);
    const double* l = host.display.levels;
    // Checks the whole chain: even when single levels were limited one after another, the order
    // and both outer limits have to hold.
    EXPECT_TRUE(l[0] <= 48.0 && l[0] >= l[1] && l[1] >= l[2] && l[2] >= l[3] && l[3] >= -196.0)
        << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
    if (plugin().running()) {
      // The windows must match the length that was kept, not the one in the damaged state.
      EXPECT_EQ(plugin().detector(0).length(),
                quelmar::LevelDetector::WindowSamples(44100, plugin().windowLength()));
      // Every round has to begin stopped, or the odd ones would run too.
      Stop();
    }
  }
}

}  // namespace
