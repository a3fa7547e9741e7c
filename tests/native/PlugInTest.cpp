/*
 * Drives the audio level meter plug-in the way a host does and checks what it tells the host, what
 * it shows and what it measures. The fixture loads an effect against a recording FakeHost; each
 * test then calls the operation table and compares the recorded host and panel calls with an
 * expected trace, or reads the plug-in's state directly. The usual path is Load, Start, Process
 * with blocks of samples, Stop, Unload. Levels move when a detector's window is full, 1024 samples
 * at 44100 Hz, so the tests choose block sizes and repeat counts to land before, on or well past
 * that boundary.
 */
#include "host/PlugIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/EntryPoints.h"
#include "support/FakeHost.h"
#include "support/Reference.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::ItemRecord;
using quelmar::PinBuffer;
using quelmar::PlugIn;
using quelmar::UJEffect;
using quelmar_test::FakeHost;
using quelmar_test::kFullScale16;
using quelmar_test::kFullScale32;
using quelmar_test::PanelOp;
using Trace = std::vector<std::string>;

// What both level items read while the levels rest at -300 dB. The comparison is exact, down to
// the one decimal and the two spaces between the channels.
const std::string kSilentText = "L: -300.0  R: -300.0";

// The plug-in as the host drives it: through the exports and the operation table.
class PlugInTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ended the test early, and before the members are destroyed.
  // The order matters because unloading still makes calls on the panel, which the host records.
  void TearDown() override { Unload(); }

  void Load() {
    effect = quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 4711, parentWindow());
    ASSERT_NE(effect, nullptr);
  }
  // Clearing the pointer lets a test unload by itself, as the table-driven ones do on each pass,
  // without TearDown unloading the same effect again.
  void Unload() {
    if (effect != nullptr) {
      EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
    }
    effect = nullptr;
  }
  // Reaches state that the operation table does not expose, such as buffer capacity and detectors.
  // The cast holds because the effect came from LoadEffect.
  PlugIn& plugin() { return *static_cast<PlugIn*>(effect); }
  const quelmar::UJEffectTable& table() { return *effect->table; }
  void Start() { table().Start(effect); }
  void Stop() { table().Stop(effect); }
  // Takes each input next to its output, while the table wants one array of inputs and one of
  // outputs; index 0 is left and index 1 is right.
  int32_t Process(PinBuffer* left, PinBuffer* leftOut, PinBuffer* right, PinBuffer* rightOut) {
    PinBuffer* inputs[2] = {left, right};
    PinBuffer* outputs[2] = {leftOut, rightOut};
    return table().Process(effect, inputs, outputs, 0);
  }
  std::string ItemText(int32_t id) {
    char text[1024];
    // The '#' fill makes a missing terminator visible: the search for the zero byte then runs into
    // the fill or to the end of the array, so the returned text cannot match. The 1024 bytes equal
    // the size the level items are registered with.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(table().GetItemData(effect, id, text), 0);
    return std::string(text, static_cast<size_t>(std::find(text, text + sizeof text, '\0') - text));
  }
  void* parentWindow() { return &parentToken_; }

  FakeHost host;
  UJEffect* effect = nullptr;

 private:
  // Only its address is used, as a window handle that can be recognised when the panel receives
  // it.
  int parentToken_ = 0;
};

// One pin's block of doubles, with an output of the same size.
struct DoubleBlock {
  // Relies on samples being declared before out, since out takes its size from it. The pins point
  // into the two vectors, so resizing a vector can leave them dangling, and the pins of a copied
  // block would still refer to the source. The -1.0 fill differs from the sample values used here.
  explicit DoubleBlock(std::vector<double> v) : samples(std::move(v)), out(samples.size(), -1.0) {
    const int32_t n = static_cast<int32_t>(samples.size());
    in = PinBuffer{samples.data(), 0x02, 0, n, n};
    outPin = PinBuffer{out.data(), 0x02, 0, n, n};
  }
  std::vector<double> samples;
  std::vector<double> out;
  PinBuffer in;
  PinBuffer outPin;
};

TEST_F(PlugInTest, ConstructionDefaultsFollowTheSampleRate) {
  // The default window is 1024 samples expressed in seconds: 1024 / 44100 = 0.02322 and 1024 /
  // 48000 = 0.021333. A rate of zero or below cannot be divided by, and the window is then a fixed
  // 0.023 s. The same coefficient k serves three of the four smoothing settings, while peakRise is
  // 0.
  const struct {
    int32_t rate;
    double windowLength;
    double k;
  } cases[] = {
      {44100, 0.0232200, 0.8563210},
      {48000, 0.0213333, 0.8672199},
      {0, 0.023, 0.8575851},
      {-8000, 0.023, 0.8575851},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    host.sampleRate = c.rate;
    host.blockLength = 333;
    // Construction is what reads the rate and block length, so each case needs a new instance made
    // after the host's answers are set.
    Load();
    EXPECT_NEAR(plugin().windowLength(), c.windowLength, 5e-8);
    EXPECT_EQ(plugin().peakRise(), 0.0);
    EXPECT_NEAR(plugin().peakFall(), c.k, 5e-8);
    EXPECT_NEAR(plugin().rmsRise(), c.k, 5e-8);
    EXPECT_NEAR(plugin().rmsFall(), c.k, 5e-8);
    EXPECT_EQ(plugin().clipMaxCount(), 3);
    EXPECT_EQ(plugin().blockLength(), 333);
    EXPECT_EQ(plugin().sampleRate(), c.rate);
    EXPECT_FALSE(plugin().running());
    EXPECT_FALSE(plugin().refreshTimerOn());
    EXPECT_EQ(plugin().conversionCapacity(), 0);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(plugin().levels().GetPeakDb(ch), -300.0);
      EXPECT_EQ(plugin().levels().GetRmsDb(ch), -300.0);
      EXPECT_EQ(plugin().levels().GetClipCount(ch), 0);
      EXPECT_FALSE(plugin().detector(ch).hasWindow());
      // The detectors still hold the placeholder rate 1 here; the real rate reaches them in Start.
      EXPECT_EQ(plugin().detector(ch).sampleRate(), 1);
    }
    Unload();
  }
}

TEST_F(PlugInTest, ConstructionAsksBlockLengthThenSampleRateThenBuildsThePanel) {
  Load();
  // The number in parentheses is the call's value argument: the same host operation is asked with
  // 0 for the block length and with 1 for the sample rate.
  EXPECT_EQ(host.Trace(), (Trace{"host 11 (0)", "host 11 (1)", "panel Created"}));
  for (const auto& call : host.HostCalls(quelmar::kGetStreamParam)) {
    EXPECT_EQ(call.data, reinterpret_cast<void*>(1));
    EXPECT_EQ(call.effect, effect);
  }
  EXPECT_EQ(host.FindPanel(PanelOp::kCreated)->data, parentWindow());
  EXPECT_EQ(table().GetWindow(effect), host.panelWindow());
  EXPECT_EQ(effect->table, &PlugIn::kTable);
}

TEST_F(PlugInTest, StartTakesTheSampleRangeFromTheHost) {
  // Answer 2 alone selects the 32-bit scale; the others, -1 and 3 included, give the 16-bit one.
  // For answer 2 the two expected levels differ by 0.000001 dB, because the full scale used for
  // measuring is not exactly 2^31. The tolerance of 5e-8 is tight enough to keep them apart.
  const struct {
    int32_t answer;
    double fullScale;
    double barFloor;    // one quantisation step, 2^-15 or exactly 2^-31
    double startLevel;  // the detectors' level of a sample of size 1
  } cases[] = {
      {1, kFullScale16, -90.3089987, -90.3089987},   {0, kFullScale16, -90.3089987, -90.3089987},
      {-1, kFullScale16, -90.3089987, -90.3089987},  {3, kFullScale16, -90.3089987, -90.3089987},
      {2, kFullScale32, -186.6385973, -186.6385963},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    host.sampleRange = c.answer;
    Load();
    host.Clear();
    Start();
    const auto ranges = host.HostCalls(quelmar::kGetSampleRange);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].value, 1);
    EXPECT_EQ(ranges[0].data, nullptr);
    EXPECT_EQ(plugin().fullScale(), c.fullScale);
    ASSERT_NE(host.FindPanel(PanelOp::kPrepareBars), nullptr);
    EXPECT_NEAR(host.FindPanel(PanelOp::kPrepareBars)->level, c.barFloor, 5e-8);
    EXPECT_NEAR(host.FindPanel(PanelOp::kPrepareBars)->level,
                20.0 * std::log10(c.answer == 2 ? std::ldexp(1.0, -31) : 1.0 / kFullScale16),
                1e-12);

    // One block, shorter than a window: the detectors report where they start.
    DoubleBlock left(std::vector<double>(256, 1000.0)), right(std::vector<double>(256, 1000.0));
    EXPECT_EQ(Process(&left.in, &left.outPin, &right.in, &right.outPin), 1);
    // At 16-bit scale a measured 1000 would read 20 · log10(1000 / 32768), about -30.3 dB. Reading
    // the start level instead shows that 256 of 1024 samples have not closed a window, yet the
    // block has already replaced the resting -300.
    EXPECT_NEAR(plugin().levels().GetPeakDb(0), c.startLevel, 5e-8);
    EXPECT_NEAR(plugin().levels().GetRmsDb(1), c.startLevel, 5e-8);
    Stop();
    Unload();
  }
}

TEST_F(PlugInTest, StartPreparesTheBarsBuffersItemsTimerAndLiveBarsInOrder) {
  host.streamBlockLength = 300;  // differs from GetStreamParam's 256: the buffer takes this one
  Load();
  host.Clear();
  Start();
  // The range has to be known before the bars are prepared, as their floor depends on it. The
  // refresh timer and the live bars come last, once the stream info has been fetched and both
  // items are switched on.
  EXPECT_EQ(host.Trace(),
            (Trace{"host 17 (1)", "panel PrepareBars", "host 8 (0)", "host 30 id 2 state 1",
                   "host 30 id 1 state 1", "panel StartRefreshTimer", "panel SetLive 1"}));
  // The structure passed to the host must be zeroed first, so that no stale bytes travel in it.
  EXPECT_TRUE(host.HostCalls(quelmar::kGetStreamInfo)[0].dataWasZero);
  for (const auto& call : host.HostCalls(quelmar::kSetItemState)) {
    EXPECT_EQ(call.value, 4);
    // The comparison covers all bytes of the record, so the plug-in has to send the name, flag,
    // kind and size as zeros as well.
    ItemRecord expected{};
    expected.state = 1;
    expected.id = call.item.id;
    EXPECT_EQ(std::memcmp(&call.item, &expected, sizeof expected), 0) << "only state and id";
  }
  EXPECT_TRUE(plugin().running());
  EXPECT_TRUE(plugin().refreshTimerOn());
  EXPECT_EQ(plugin().conversionCapacity(), 300);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(plugin().detector(ch).length(), 1024);
    EXPECT_EQ(plugin().detector(ch).sampleRate(), 44100);
    // Start alone leaves the levels at rest; they first move when a block is processed.
    EXPECT_EQ(plugin().levels().GetPeakDb(ch), -300.0);
  }
}

TEST_F(PlugInTest, StopSilencesTheLevelsBeforeTheLastRefresh) {
  Load();
  Start();
  DoubleBlock left(quelmar_test::Square(256, 8000.0)), right(quelmar_test::Square(256, 8000.0));
  // Eight blocks of 256 make 2048 samples, two full windows, so there is a real level for Stop to
  // clear.
  for (int i = 0; i < 8; ++i) Process(&left.in, &left.outPin, &right.in, &right.outPin);
  ASSERT_NE(plugin().levels().GetPeakDb(0), -300.0);

  host.Clear();
  Stop();
  EXPECT_EQ(host.Trace(), (Trace{"panel StopRefreshTimer", "panel RefreshMeters", "panel SetLive 0",
                                 "host 30 id 2 state 0", "host 30 id 1 state 0"}));
  const auto* refresh = host.FindPanel(PanelOp::kRefreshMeters);
  for (int ch = 0; ch < 2; ++ch) {
    // These are the levels the panel was given with the refresh itself. Resetting them after that
    // call would leave the last measured level on the bars.
    EXPECT_EQ(refresh->peakDb[ch], -300.0);
    EXPECT_EQ(refresh->rmsDb[ch], -300.0);
    EXPECT_FALSE(plugin().detector(ch).hasWindow());
  }
  EXPECT_FALSE(plugin().running());
  EXPECT_FALSE(plugin().refreshTimerOn());
  EXPECT_EQ(plugin().conversionCapacity(), 0);
  EXPECT_EQ(ItemText(quelmar::kItemPeak), kSilentText);
  EXPECT_EQ(ItemText(quelmar::kItemRms), kSilentText);
}

TEST_F(PlugInTest, ClipCountsSurviveStopAndStartClearsThem) {
  Load();
  Start();
  std::vector<double> l(256, 0.0), r(256, 0.0);
  // Three full-scale samples in a row make one clip and the run then starts over, so the six
  // samples 10 to 15 count as two.
  for (int i = 10; i < 16; ++i) l[static_cast<size_t>(i)] = kFullScale16;    // two clips
  for (int i = 254; i < 256; ++i) r[static_cast<size_t>(i)] = kFullScale16;  // a run left open
  r[20] = r[21] = r[22] = kFullScale16;                                      // one clip
  DoubleBlock left(l), right(r);
  Process(&left.in, &left.outPin, &right.in, &right.outPin);
  Stop();
  EXPECT_EQ(plugin().levels().GetClipCount(0), 2);
  EXPECT_EQ(plugin().levels().GetClipCount(1), 1);

  Start();
  EXPECT_EQ(plugin().levels().GetClipCount(0), 0);
  EXPECT_EQ(plugin().levels().GetClipCount(1), 0);
  // The open run went too: one more full-scale sample does not complete it.
  DoubleBlock one(std::vector<double>(256, 0.0));
  one.samples[0] = kFullScale16;
  // The left block only fills the other channel. It contains clips of its own, which is why
  // channel 1 alone is checked afterwards. Had the two open samples 254 and 255 been kept, this
  // sample would be the third and complete a clip.
  Process(&left.in, &left.outPin, &one.in, &one.outPin);
  EXPECT_EQ(plugin().levels().GetClipCount(1), 0);
}

TEST_F(PlugInTest, DestructionStopsARunningRefreshTimerItself) {
  const struct {
    const char* name;
    bool start;
    bool stop;
    Trace atUnload;
    int timerStops;
  } cases[] = {
      {"running", true, false, {"panel StopRefreshTimer", "panel Destroyed"}, 1},
      {"stopped", true, true, {"panel Destroyed"}, 1},
      {"never started", false, false, {"panel Destroyed"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    Load();
    if (c.start) Start();
    if (c.stop) Stop();
    // Marks where unloading begins in the record, so that the calls made by Load, Start and Stop
    // are left out of the comparison. This needs one trace entry per recorded call.
    const size_t before = host.calls.size();
    Unload();
    const Trace all = host.Trace();
    EXPECT_EQ(Trace(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.atUnload);
    // Counts over the whole life of the instance, not just the unload: in the stopped case the
    // single call comes from Stop, and destruction must not add a second.
    EXPECT_EQ(host.Count(PanelOp::kStopRefreshTimer), c.timerStops);
  }
}

TEST_F(PlugInTest, PinFormatNoticesReconfigureOnlyForTheirFlags) {
  // The three ways a format arrives: a notice with selector 0, a notice with selector 1, and a
  // request.
  enum Via { kNotice0, kNotice1, kRequest };
  const Trace reconfigure = {"host 131 (0)", "host 6 (0)", "host 7 (0)", "host 29 (0)",
                             "host 132 (0)"};
  const struct {
    Via via;
    uint32_t flags;
    bool reconfigures;
  } cases[] = {
      {kNotice0, 0x20, false},  {kNotice0, 0x00, false}, {kNotice0, 0x01, true},
      {kNotice0, 0x02, true},   {kNotice0, 0x100, true}, {kNotice0, 0x124, true},
      {kNotice1, 0x100, false}, {kRequest, 0x20, false}, {kRequest, 0x100, true},
      {kRequest, 0x02, true},
  };
  for (const auto& c : cases) {
    for (bool running : {false, true}) {
      SCOPED_TRACE(testing::Message() << "via " << c.via << ", flags 0x" << std::hex << c.flags
                                      << (running ? ", running" : ", stopped"));
      Load();
      if (running) Start();
      host.Clear();
      // 777 differs from the lengths the host reports, so the capacity checked below reveals which
      // source it was taken from.
      PinBuffer record{nullptr, c.flags, 0, 777, 777};
      if (c.via == kRequest) {
        EXPECT_EQ(table().OnFormatRequest(effect, 0, 0, &record), 0);
      } else {
        table().OnFormatNotice(effect, c.via == kNotice0 ? 0 : 1, &record, 0);
      }
      EXPECT_EQ(host.Trace(), c.reconfigures ? reconfigure : Trace{});
      if (c.reconfigures) {
        EXPECT_EQ(host.HostCalls(quelmar::kFormatNoticeA)[0].data, &record);
        EXPECT_EQ(host.HostCalls(quelmar::kFormatNoticeB)[0].data, &record);
        EXPECT_EQ(host.HostCalls(quelmar::kBeginReconfigure)[0].data, nullptr);
      }
      // A stopped plug-in holds no conversion buffer and a reconfigure does not create one. While
      // running, the buffer follows the record's length if the format reconfigures, and otherwise
      // keeps the stream info's length from Start.
      const int32_t expected = !running ? 0 : c.reconfigures ? 777 : host.streamBlockLength;
      EXPECT_EQ(plugin().conversionCapacity(), expected);
      // The record's length resizes the buffer but does not replace the block length obtained at
      // construction.
      EXPECT_EQ(plugin().blockLength(), host.blockLength);
      if (running) Stop();
      Unload();
    }
  }
}

TEST_F(PlugInTest, LevelTextsReadMinus300WhileStopped) {
  Load();
  EXPECT_EQ(ItemText(quelmar::kItemPeak), kSilentText);
  EXPECT_EQ(ItemText(quelmar::kItemRms), kSilentText);
}

TEST_F(PlugInTest, LevelTextsShowTheMeasuredLevels) {
  Load();
  Start();
  // Left: a full-scale sine, 32-bit float; right: a square at half scale, 16-bit.
  // 64 samples per period keep whole periods in every window.
  const std::vector<double> sine = quelmar_test::Sine(256, kFullScale16, 64.0);
  std::vector<float> leftIn(sine.begin(), sine.end()), leftOut(256);
  std::vector<int16_t> rightIn(256), rightOut(256);
  for (size_t i = 0; i < 256; ++i) rightIn[i] = (i % 2 == 0) ? 16384 : -16384;
  PinBuffer l{leftIn.data(), 0x20, 0, 256, 256}, lo{leftOut.data(), 0x20, 0, 256, 256};
  PinBuffer r{rightIn.data(), 0x08, 0, 256, 256}, ro{rightOut.data(), 0x08, 0, 256, 256};
  // Peak rises at once, but RMS is smoothed on the way up from the start level and needs many
  // windows to settle; 1200 · 256 / 1024 = 300.
  for (int block = 0; block < 1200; ++block) Process(&l, &lo, &r, &ro);  // 300 windows

  EXPECT_EQ(ItemText(quelmar::kItemPeak), "L: 0.0  R: -6.0");
  // A full-scale sine has an RMS of 1/√2, or -3.01 dB. The square has 16384 / 32768 = 0.5 for both
  // peak and RMS, or -6.02 dB.
  EXPECT_EQ(ItemText(quelmar::kItemRms), "L: -3.0  R: -6.0");
  EXPECT_NEAR(plugin().levels().GetRmsDb(0), -3.0103, 5e-5);
  EXPECT_EQ(plugin().levels().GetClipCount(0), 0);  // one crest sample per period is no run
  // The pass-through must be exact in each pin's own format, so the conversion to doubles for
  // measuring must not feed back into the output.
  EXPECT_EQ(leftOut, leftIn);
  EXPECT_EQ(rightOut, rightIn);

  Stop();
  EXPECT_EQ(ItemText(quelmar::kItemPeak), kSilentText);
  EXPECT_EQ(ItemText(quelmar::kItemRms), kSilentText);
}

TEST_F(PlugInTest, PinTypeItemIsTheWholeStreamInfo) {
  Load();
  host.Clear();
  unsigned char buffer[80];
  // The buffer is 20 bytes longer than the item and filled with a pattern, so a write past byte 60
  // shows up.
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(table().GetItemData(effect, quelmar::kItemPinType, buffer), 0);
  const quelmar::StreamInfo expected = host.StreamInfoAnswer();
  EXPECT_EQ(std::memcmp(buffer, &expected, 60), 0);
  for (size_t i = 60; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xCC);
  ASSERT_EQ(host.CountHost(quelmar::kGetStreamInfo), 1);
  EXPECT_TRUE(host.calls[0].dataWasZero);

  // Unknown ids also return 0, so the return value does not tell them apart; the untouched buffer
  // does, and the host is not asked either.
  for (int32_t id : {3, -1, 1000}) {
    SCOPED_TRACE(id);
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(table().GetItemData(effect, id, buffer), 0);
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xCC);
  }
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(PlugInTest, SecondStartWithoutStopReplacesTheBuffers) {
  // A leak of the first Start's buffers shows under the sanitizer build.
  Load();
  Start();
  host.streamBlockLength = 512;
  Start();
  EXPECT_EQ(plugin().conversionCapacity(), 512);
  EXPECT_EQ(host.Count(PanelOp::kStartRefreshTimer), 2);
  DoubleBlock left(quelmar_test::Square(512, 1000.0)), right(quelmar_test::Square(512, 1000.0));
  // Start does not ask for the block length again, so it still stands at 256 from construction and
  // has to be raised separately from the buffer.
  table().SetBlockLength(effect, 512, 1);
  for (int i = 0; i < 2; ++i) Process(&left.in, &left.outPin, &right.in, &right.outPin);
  EXPECT_EQ(plugin().detector(0).fill(), 0);  // 1024 samples: exactly one window
  // One window is enough for an exact match because peakRise is 0.
  EXPECT_NEAR(plugin().levels().GetPeakDb(0), quelmar_test::AmplitudeDb(1000.0, kFullScale16),
              1e-9);
  Stop();
}

TEST_F(PlugInTest, ProcessOutsideStartAndStopOnlyPassesThrough) {
  Load();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before Start" : "after Stop");
    if (round == 1) {
      Start();
      Stop();
    }
    host.Clear();
    std::vector<int16_t> in(256), out(256, 0x5A5A);
    // Runs from 32767 down to 32767 - 97 · 255 = 8032, so the values all differ and stay within 16
    // bits. A shifted or repeated sample would be noticed.
    for (int i = 0; i < 256; ++i) in[static_cast<size_t>(i)] = static_cast<int16_t>(32767 - 97 * i);
    PinBuffer pin{in.data(), 0x08, 0, 256, 256}, outPin{out.data(), 0x08, 0, 256, 256};
    EXPECT_EQ(Process(&pin, &outPin, &pin, &outPin), 1);
    EXPECT_EQ(out, in);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(ItemText(quelmar::kItemPeak), kSilentText);
  }
}

TEST_F(PlugInTest, WorksWithoutAPanel) {
  // The DLL runs so until the panel is built.
  host.makePanel = false;
  Load();
  EXPECT_EQ(table().GetWindow(effect), nullptr);
  host.Clear();
  Start();
  EXPECT_EQ(host.Trace(),
            (Trace{"host 17 (1)", "host 8 (0)", "host 30 id 2 state 1", "host 30 id 1 state 1"}));
  // The flag follows Start even though there is no panel to receive the timer call.
  EXPECT_TRUE(plugin().refreshTimerOn());
  DoubleBlock left(quelmar_test::Square(256, 1000.0)), right(quelmar_test::Square(256, 1000.0));
  // Four blocks of 256 fill exactly one window.
  for (int i = 0; i < 4; ++i) Process(&left.in, &left.outPin, &right.in, &right.outPin);
  EXPECT_NEAR(plugin().levels().GetPeakDb(1), quelmar_test::AmplitudeDb(1000.0, kFullScale16),
              1e-9);
  Stop();
  EXPECT_EQ(ItemText(quelmar::kItemRms), kSilentText);
}

TEST_F(PlugInTest, NameAndPinNames) {
  Load();
  char name[16];
  std::memset(name, '#', sizeof name);
  table().GetName(effect, name);
  // The name field is 12 bytes: seven letters and five zeros. The whole field is written, and the
  // four bytes after it must stay as they were.
  EXPECT_EQ(std::memcmp(name, "Quelmar\0\0\0\0\0", 12), 0);
  EXPECT_EQ(std::string(name + 12, 4), "####");

  const struct {
    int32_t pin;
    int32_t direction;
    const char* text;  // null: untouched
  } cases[] = {
      {0, 0, "In[0]"},    {1, 0, "In[1]"}, {0, 1, "Out[0]"}, {1, 1, "Out[1]"},
      {12, 1, "Out[12]"}, {0, 2, nullptr}, {1, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pin << "/" << c.direction);
    char text[32];
    std::memset(text, '#', sizeof text);
    EXPECT_TRUE(table().GetPinName(effect, c.pin, c.direction, text));
    if (c.text != nullptr) {
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));
    }
  }
}

TEST_F(PlugInTest, PinFormatAsksForDoublesOfTheBlockLength) {
  host.blockLength = 480;
  Load();
  int sentinel = 0;
  for (int32_t direction : {0, 1}) {
    PinBuffer record{&sentinel, 0xFFFF, 9, -1, -1};
    // The result repeats a valid direction, 0 or 1, whatever the pin number. The caller's sample
    // pointer survives while the other fields are overwritten.
    EXPECT_EQ(table().GetPinFormat(effect, 7, direction, &record), direction == 1 ? 1 : 0);
    EXPECT_EQ(record.samples, &sentinel);
    EXPECT_EQ(record.format, 0x02u);
    EXPECT_EQ(record.reserved, 0);
    EXPECT_EQ(record.count, 480);
    EXPECT_EQ(record.blockLength, 480);
  }
  // An invalid direction gives -1 and must leave the record alone; the distinct values -1 and -2
  // would also reveal two swapped fields.
  PinBuffer untouched{&sentinel, 0xFFFF, 9, -1, -2};
  EXPECT_EQ(table().GetPinFormat(effect, 0, 2, &untouched), -1);
  EXPECT_EQ(untouched.format, 0xFFFFu);
  EXPECT_EQ(untouched.reserved, 9);
  EXPECT_EQ(untouched.count, -1);
  EXPECT_EQ(untouched.blockLength, -2);
}

TEST_F(PlugInTest, SampleRateAndBlockLengthChangeOnlyWithSelectorOne) {
  Load();
  const double windowLength = plugin().windowLength();
  // Selectors 0 and 2 are ignored without an error, so the values from construction remain.
  table().SetSampleRate(effect, 48000, 0);
  table().SetSampleRate(effect, 32000, 2);
  table().SetBlockLength(effect, 100, 0);
  EXPECT_EQ(plugin().sampleRate(), 44100);
  EXPECT_EQ(plugin().blockLength(), 256);

  table().SetSampleRate(effect, 48000, 1);
  table().SetBlockLength(effect, 100, 1);
  EXPECT_EQ(plugin().sampleRate(), 48000);
  EXPECT_EQ(plugin().blockLength(), 100);
  EXPECT_EQ(plugin().windowLength(), windowLength);  // the default is not recomputed

  // The new rate reaches the detectors at the next Start: 48000 · 1024 / 44100 samples.
  Start();
  // 48000 · 1024 / 44100 = 1114.56, which rounds to 1115. A window default recomputed for the new
  // rate would give 1024 instead.
  EXPECT_EQ(plugin().detector(0).length(),
            static_cast<int32_t>(std::floor(48000.0 * 1024.0 / 44100.0 + 0.5)));
  Stop();
}

TEST_F(PlugInTest, RegistersThreeItems) {
  Load();
  host.Clear();
  table().RegisterItems(effect);
  const auto calls = host.HostCalls(quelmar::kRegisterItem);
  ASSERT_EQ(calls.size(), 3u);
  // The registration order is part of the check. The sizes agree with what GetItemData delivers:
  // up to 1024 bytes of text for the levels and 60 bytes for the stream info.
  const struct {
    const char* name;
    int32_t id;
    uint8_t flag;
    int32_t kind;
    int32_t size;
  } expected[] = {
      {"RMS [dB]", 2, 0, 8, 1024}, {"Peak [dB]", 1, 0, 8, 1024}, {"Pin Type", 0, 1, 10, 60}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    // Starts zeroed because the comparison includes the bytes behind the end of the name.
    ItemRecord record{};
    std::strcpy(record.name, expected[i].name);
    record.flag = expected[i].flag;
    record.kind = expected[i].kind;
    record.dataSize = expected[i].size;
    record.id = expected[i].id;
    EXPECT_EQ(calls[i].value, 0);
    EXPECT_EQ(std::memcmp(&calls[i].item, &record, sizeof record), 0);
  }
}

TEST_F(PlugInTest, RequestsBecomeSignalsAndReservedSlotsKeepTheirDefaults) {
  host.signalResult = 42;
  Load();
  host.Clear();
  // The arguments 5 and 9 do not reach the host: the signals carry value 0 and no data. What comes
  // back is the host's own result. RequestA and SendSignalA send the same signal.
  EXPECT_EQ(table().RequestA(effect, 5, 9), 42);
  EXPECT_EQ(table().RequestB(effect, 5, 9), 42);
  EXPECT_EQ(table().SendSignalA(effect), 42);
  EXPECT_EQ(host.Trace(), (Trace{"host 129 (0)", "host 130 (0)", "host 129 (0)"}));
  for (const auto& call : host.calls) EXPECT_EQ(call.data, nullptr);

  host.Clear();
  // These slots answer with fixed values, some 0 and some 1, whatever the arguments, and do not
  // call the host.
  EXPECT_EQ(table().Reserved14(effect, 1), 0);
  EXPECT_EQ(table().Reserved15(effect, 1, 2, 3, 4, 5, 6, 7), 1);
  EXPECT_EQ(table().Reserved16(effect, 1, 2), 1);
  EXPECT_EQ(table().Reserved23(effect, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
  EXPECT_EQ(table().Reserved24(effect, 1, 2, 3, 4), 0);
  table().Reserved21(effect, 1, 2, 3);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
