// Clip counts and clip times of files with planted runs: both polarities, 16 and 24
// bits, runs across the edges of windows and of the decoder's reads.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestAudio.h"

namespace {

using analyzertest::RunAnalyzer;

constexpr int32_t kRate = 44100;
constexpr int64_t kFrames = 3 * kRate;
// Sample codes as 32-bit integers, which libsndfile narrows to the file's width.
constexpr int32_t kTop16 = 32767 << 16;
constexpr int32_t kBelowTop16 = 32766 << 16;
constexpr int32_t kTop24 = 8388607 << 8;
// The 24-bit codes on either side of 32767 once scaled to the 16-bit range.
constexpr int32_t kAtLargest24 = 8388352 << 8;
constexpr int32_t kUnderLargest24 = 8388351 << 8;
constexpr int32_t kBottom = INT32_MIN;

struct PlantedRun {
  int64_t frame;
  int length;
  int32_t code;    // the value of every sample of the run...
  bool alternate;  // ...or, when set, code and -code - 1 by turns
};

struct ClipCase {
  const char* name;
  int subtype;  // SF_FORMAT_PCM_16 or SF_FORMAT_PCM_24
  std::vector<std::string> options;
  std::vector<PlantedRun> runs;  // planted on the left channel; the right stays clean
  int64_t clips;
  std::vector<int64_t> starts;  // the first frames of the clips' runs that are reported
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class PlantedClips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(PlantedClips, AreCountedAndTimedWhereTheRunsStart) {
  const ClipCase& c = GetParam();
  analyzertest::TempDir dir;
  // A quiet sine under the runs, so that the clips are the only loud samples.
  std::vector<int32_t> samples(static_cast<size_t>(kFrames) * 2);
  for (int64_t i = 0; i < kFrames; ++i) {
    const auto v =
        static_cast<int32_t>(2e8 * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / kRate));
    samples[static_cast<size_t>(2 * i)] = v;
    samples[static_cast<size_t>(2 * i + 1)] = v;
  }
  for (const PlantedRun& r : c.runs) {
    for (int k = 0; k < r.length; ++k) {
      samples[static_cast<size_t>(2 * (r.frame + k))] =
          r.alternate && k % 2 == 1 ? -r.code - 1 : r.code;
    }
  }
  const std::string path = dir.Path("clips.wav");
  analyzertest::WriteInts(path, kRate, 2, samples, SF_FORMAT_WAV | c.subtype);

  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--json", "-", path});
  const analyzertest::ProgramRun run = RunAnalyzer(args);
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out)["files"][0];
  const nlohmann::json& left = report["channels"][0];
  EXPECT_EQ(c.clips, left["clips"].get<int64_t>());
  std::vector<double> times;
  for (int64_t start : c.starts) times.push_back(static_cast<double>(start) / kRate);
  EXPECT_EQ(times, left["clip_times_s"].get<std::vector<double>>());
  EXPECT_EQ(0, report["channels"][1]["clips"].get<int64_t>());
  EXPECT_TRUE(report["channels"][1]["clip_times_s"].empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedClips,
    ::testing::Values(
        ClipCase{"positive16_across_a_window_edge",
                 SF_FORMAT_PCM_16,
                 {},
                 {{1022, 3, kTop16, false}},
                 1,
                 {1022}},
        ClipCase{"negative16_across_a_read_edge",
                 SF_FORMAT_PCM_16,
                 {},
                 {{65534, 3, kBottom, false}},
                 1,
                 {65534}},
        // 16-bit files are read 2^14 frames at a time.
        ClipCase{"positive16_across_a_16_bit_read_edge",
                 SF_FORMAT_PCM_16,
                 {},
                 {{16382, 4, kTop16, false}},
                 1,
                 {16382}},
        // A window of 88200 samples is fed in two reads, 65536 and 22664 frames.
        ClipCase{"negative16_across_a_read_edge_inside_a_window",
                 SF_FORMAT_PCM_16,
                 {"--window", "2"},
                 {{65534, 6, kTop16, true}},
                 2,
                 {65534, 65537}},
        ClipCase{"run_of_two_is_no_clip", SF_FORMAT_PCM_16, {}, {{5000, 2, kTop16, false}}, 0, {}},
        ClipCase{"run_of_six_is_two_clips",
                 SF_FORMAT_PCM_16,
                 {},
                 {{5000, 6, kBottom, false}},
                 2,
                 {5000, 5003}},
        ClipCase{"one_below_the_largest_is_no_clip",
                 SF_FORMAT_PCM_16,
                 {},
                 {{5000, 50, kBelowTop16, false}},
                 0,
                 {}},
        ClipCase{"both_polarities_in_one_run",
                 SF_FORMAT_PCM_16,
                 {},
                 {{7000, 3, kTop16, true}},
                 1,
                 {7000}},
        ClipCase{"positive24_and_negative24",
                 SF_FORMAT_PCM_24,
                 {},
                 {{2000, 3, kTop24, false}, {90000, 4, kBottom, false}},
                 2,
                 {2000, 90000}},
        ClipCase{"24_bit_at_the_16_bit_largest_clips",
                 SF_FORMAT_PCM_24,
                 {},
                 {{3000, 3, kAtLargest24, false}},
                 1,
                 {3000}},
        ClipCase{"24_bit_under_the_16_bit_largest_does_not",
                 SF_FORMAT_PCM_24,
                 {},
                 {{3000, 30, kUnderLargest24, false}},
                 0,
                 {}},
        ClipCase{"run_length_option",
                 SF_FORMAT_PCM_16,
                 {"--clip-run", "5"},
                 {{4000, 4, kTop16, false}, {8000, 5, kTop16, false}},
                 1,
                 {8000}},
        ClipCase{"run_of_one_counts_each_sample",
                 SF_FORMAT_PCM_24,
                 {"--clip-run=1"},
                 {{131070, 2, kBottom, false}},
                 2,
                 {131070, 131071}},
        ClipCase{"times_stop_at_ten_the_count_goes_on",
                 SF_FORMAT_PCM_16,
                 {},
                 {{1000, 3, kTop16, false},
                  {2000, 3, kTop16, false},
                  {3000, 3, kTop16, false},
                  {4000, 3, kTop16, false},
                  {5000, 3, kTop16, false},
                  {6000, 3, kTop16, false},
                  {7000, 3, kTop16, false},
                  {8000, 3, kTop16, false},
                  {9000, 3, kTop16, false},
                  {10000, 3, kTop16, false},
                  {11000, 3, kTop16, false},
                  {12000, 3, kTop16, false}},
                 12,
                 {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}}),
    [](const ::testing::TestParamInfo<ClipCase>& p) { return std::string(p.param.name); });

// In the 32-bit range the clip level is full scale itself, 2147483392: a PCM file's
// positive full scale, one step below it, stays under; its negative full scale reaches it.
TEST(PlantedClips, In32BitRangeOnlyNegativeFullScaleOfPcmReachesTheLevel) {
  analyzertest::TempDir dir;
  std::vector<int32_t> samples(44100 * 2, 0);
  for (int k = 0; k < 3; ++k) {
    samples[static_cast<size_t>(2 * (100 + k))] = kTop24;
    samples[static_cast<size_t>(2 * (200 + k))] = kBottom;
  }
  const std::string path = dir.Path("range32.wav");
  analyzertest::WriteInts(path, kRate, 2, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  const analyzertest::ProgramRun run = RunAnalyzer({"--range", "32", "--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json left = nlohmann::json::parse(run.out)["files"][0]["channels"][0];
  EXPECT_EQ(1, left["clips"].get<int64_t>());
  EXPECT_EQ(std::vector<double>{200.0 / kRate}, left["clip_times_s"].get<std::vector<double>>());
  EXPECT_EQ(2147483392.0, nlohmann::json::parse(run.out)["files"][0]["clip_level"].get<double>());
}

}  // namespace

namespace {

// A WAV file, which is measured in stretches, and the same samples as AU, which are read
// in one: the same report to the bit, and the clips planted across the stretches' edges.
void MeasureInStretchesAndInOne(const std::string& wav, const std::string& au, int64_t edge) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--clip-run", "2", "--window", "0.05"}}) {
    // The options, then a report to standard output, then the file.
    const auto run = [&](const char* report, const std::string& file) {
      std::vector<std::string> args = options;
      for (const std::string& more : {std::string(report), std::string("-"), file}) {
        args.push_back(more);
      }
      return RunAnalyzer(args);
    };
    const analyzertest::ProgramRun wavRun = run("--json", wav);
    const analyzertest::ProgramRun auRun = run("--json", au);
    ASSERT_EQ(0, wavRun.status) << wavRun.err;
    ASSERT_EQ(0, auRun.status) << auRun.err;
    nlohmann::json a = nlohmann::json::parse(wavRun.out)["files"][0];
    nlohmann::json b = nlohmann::json::parse(auRun.out)["files"][0];
    for (nlohmann::json* j : {&a, &b}) {
      j->erase("file");
      j->erase("format");
    }
    EXPECT_EQ(a, b);
    if (options.empty()) {
      // Runs of 3: 7 + 7 + 4 on the left; on the right 1 + 2^20 + 4 in one run, and 2.
      EXPECT_EQ(2 + 2 + 1, a["channels"][0]["clips"].get<int64_t>());
      EXPECT_EQ((edge + 5) / 3, a["channels"][1]["clips"].get<int64_t>());
      const std::vector<double> leftStarts = a["channels"][0]["clip_times_s"];
      const std::vector<double> expected = {
          static_cast<double>(edge - 2) / kRate, static_cast<double>(edge + 1) / kRate,
          static_cast<double>(2 * edge) / kRate, static_cast<double>(2 * edge + 3) / kRate,
          static_cast<double>(2 * edge + 40000) / kRate};
      EXPECT_EQ(expected, leftStarts);
    }
    EXPECT_EQ(run("--csv", au).out, run("--csv", wav).out);
  }
}

// A long WAV is measured in stretches of about 2^20 frames side by side; the same audio
// as AU, which the analyzer reads from start to end in one, is the reading it must
// equal to the last bit. Runs are planted across both stretch edges: runs that a carried
// run completes, a run that covers a whole stretch, and runs that start exactly on an edge.
TEST(LongFiles, MeasuredInStretchesReportWhatOneReadingFinds) {
  analyzertest::TempDir dir;
  constexpr int64_t kEdge = 1 << 20;  // stretches of 1024 windows of 1024 samples
  const int64_t frames = 3 * kEdge + 5000;
  std::vector<int32_t> codes(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    codes[static_cast<size_t>(2 * i)] =
        static_cast<int32_t>(std::lround(0.3 * std::sin(2 * M_PI * 997 * t) * 2147483647.0));
    codes[static_cast<size_t>(2 * i + 1)] =
        static_cast<int32_t>(std::lround(0.5 * std::sin(2 * M_PI * 60 * t) * 2147483647.0));
  }
  const auto plant = [&](int channel, int64_t from, int64_t length, int32_t code) {
    for (int64_t i = from; i < from + length; ++i)
      codes[static_cast<size_t>(2 * i + channel)] = code;
  };
  // Left: 2 + 5 across the first edge (one clip from the carried run, then two), 7
  // starting on the second edge, and one far from both.
  plant(0, kEdge - 2, 7, kTop16);
  plant(0, 2 * kEdge, 7, kBottom);
  plant(0, 2 * kEdge + 40000, 4, kTop16);
  // Right: the whole second stretch and 4 more beyond it, after 1 sample before it.
  plant(1, kEdge - 1, kEdge + 1 + 4, kBottom);
  plant(1, 3 * kEdge - 1, 2, kTop16);

  // 16-bit samples, and floats, which are measured as doubles: there every window must be
  // added up the same way whichever read or stretch brings it.
  analyzertest::Audio floats;
  floats.rate = kRate;
  for (int32_t c : codes) floats.samples.push_back(c / 2147483648.0);
  for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_FLOAT}) {
    SCOPED_TRACE(subtype == SF_FORMAT_FLOAT ? "float" : "16-bit");
    const std::string wav = dir.Path("long.wav");
    const std::string au = dir.Path("long.au");
    if (subtype == SF_FORMAT_FLOAT) {
      analyzertest::WriteAudio(wav, floats, SF_FORMAT_WAV | subtype);
      analyzertest::WriteAudio(au, floats, SF_FORMAT_AU | subtype);
    } else {
      analyzertest::WriteInts(wav, kRate, 2, codes, SF_FORMAT_WAV | subtype);
      analyzertest::WriteInts(au, kRate, 2, codes, SF_FORMAT_AU | subtype);
    }
    MeasureInStretchesAndInOne(wav, au, kEdge);
  }
}

}  // namespace
