// Bad options, bad files and the exit statuses that say so.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestAudio.h"
#include "tests/support/ParamName.h"

namespace {

using analyzertest::Contains;
using analyzertest::RunAnalyzer;

// One command line to be refused. An argument spelled exactly FILE stands for the path of a real
// audio file; error is the text expected right after the program's name and may be just the start
// of the message.
struct OptionCase {
  std::vector<std::string> args;
  const char* error;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the command line with a
// failing case. Each argument is followed by a space, so an empty one shows as two spaces in a
// row.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
}

class BadOptions : public ::testing::TestWithParam<OptionCase> {};

// The file handed over is a readable WAV, so the refusal can come only from the options. Empty
// standard output shows that no report was begun, even for the case that asks for both reports
// there.
TEST_P(BadOptions, AreRefusedWithExitStatus2AndMeasureNothing) {
  const OptionCase& c = GetParam();
  analyzertest::TempDir dir;
  const std::string path = dir.Path("ok.wav");
  analyzertest::WriteAudio(path, analyzertest::Sines(44100, 0.1, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<std::string> args = c.args;
  // The table is built before any temporary folder exists, so the path can be put in only here.
  // The comparison is exact: every other argument, the empty one included, reaches the program
  // untouched.
  for (std::string& a : args) {
    if (a == "FILE") a = path;
  }
  const analyzertest::ProgramRun run = RunAnalyzer(args);
  EXPECT_EQ(2, run.status);
  EXPECT_TRUE(Contains(run.err, std::string("quelmar-analyze: ") + c.error)) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
}

// Limits are probed from just outside: 0.001 under the 0.002 s minimum, 101 over the 100-sample
// maximum. Both spellings, --window 0.001 and --window=2.5, are reported with a space. The value
// -0.1 must be read as the coefficient and not as another option, and an empty value leaves
// nothing between the space and the colon.
INSTANTIATE_TEST_SUITE_P(
    Limits, BadOptions,
    ::testing::Values(
        OptionCase{{"--window", "0.001", "FILE"},
                   "--window 0.001: the window is 0.002 to 2 seconds"},
        OptionCase{{"--window=2.5", "FILE"}, "--window 2.5: the window is 0.002 to 2 seconds"},
        OptionCase{{"--window", "abc", "FILE"}, "--window abc: the window is 0.002 to 2 seconds"},
        OptionCase{{"--window", "nan", "FILE"}, "--window nan: the window is"},
        OptionCase{{"--peak-rise", "1.5", "FILE"}, "--peak-rise 1.5: a coefficient is 0 to 1"},
        OptionCase{{"--peak-fall", "-0.1", "FILE"}, "--peak-fall -0.1: a coefficient is 0 to 1"},
        OptionCase{{"--rms-rise", "2", "FILE"}, "--rms-rise 2: a coefficient is 0 to 1"},
        OptionCase{{"--rms-fall", "", "FILE"}, "--rms-fall : a coefficient is 0 to 1"},
        OptionCase{{"--clip-run", "0", "FILE"},
                   "--clip-run 0: a clip is a run of 1 to 100 samples"},
        OptionCase{{"--clip-run", "101", "FILE"},
                   "--clip-run 101: a clip is a run of 1 to 100 samples"},
        OptionCase{{"--clip-run", "2.5", "FILE"}, "--clip-run 2.5: a clip is a run of 1 to 100"},
        OptionCase{{"--range", "24", "FILE"}, "--range 24: the range is 16 or 32"},
        OptionCase{{"-j", "0", "FILE"}, "-j 0: the number of parallel files is 1 to 4096"},
        OptionCase{{"--frobnicate", "FILE"}, "unknown option --frobnicate (see --help)"},
        OptionCase{{"--window"}, "--window needs a value"},
        OptionCase{{"--quiet=yes", "FILE"}, "--quiet takes no value"},
        OptionCase{{"--json", "-", "--csv", "-", "FILE"}, "--json - and --csv - cannot both write"},
        OptionCase{{"--window", "0.1"}, "no file to measure (see --help)"}),
    quelmar_test::ParamName());

// Help that was asked for is a success: status 0, the text on standard output and nothing on
// standard error.
TEST(Help, ListsOptionsAndExitStatuses) {
  const analyzertest::ProgramRun run = RunAnalyzer({"--help"});
  EXPECT_EQ(0, run.status);
  for (const char* part :
       {"Usage: quelmar-analyze [OPTIONS] FILE...", "--window SECONDS", "--peak-rise C",
        "--peak-fall C", "--rms-rise C", "--rms-fall C", "--clip-run N", "--range 16|32",
        "--state FILE", "--json FILE|-", "--csv FILE|-", "--plot FILE.png", "--quiet", "-j N",
        "--fail-on-clip", "Exit status:", "3  a file could not be read or decoded",
        "FLAC, Ogg Vorbis, Opus and\nMP3"}) {
    // Each part is searched for on its own, so the order of the options is free, but a part's
    // inner spacing is not: the last one holds the line break before MP3.
    EXPECT_TRUE(Contains(run.out, part)) << part;
  }
  EXPECT_TRUE(run.err.empty());
}

// Each bad file gets one line naming it and why; the good files around it are still
// measured and reported, and the exit status says that one was not.
TEST(BadFiles, GetOneLineEachAndTheOthersAreStillMeasured) {
  analyzertest::TempDir dir;
  const std::string good1 = dir.Path("good1.wav");
  const std::string good2 = dir.Path("good2.flac");
  analyzertest::WriteAudio(good1, analyzertest::Sines(44100, 0.2, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  analyzertest::WriteAudio(good2, analyzertest::Sines(44100, 0.2, -6, -6),
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string text = dir.Path("notes.wav");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the analyzer opens it.
  std::ofstream(text) << "not audio at all, but long enough to look at\n";
  const std::string missing = dir.Path("missing.wav");
  const std::string folder = dir.Path("folder.wav");
  mkdir(folder.c_str(), 0700);
  // A FLAC stream cut off after a second: its header says two.
  const std::string cut = dir.Path("cut.flac");
  analyzertest::WriteAudio(cut, analyzertest::Sines(44100, 2.0, -6, -6),
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  {
    std::ifstream in(cut, std::ios::binary);
    // The whole file is in memory before the next line truncates it. The extra parentheses around
    // the first iterator keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string surround = dir.Path("surround.wav");
  {
    analyzertest::Audio six;
    six.channels = 6;
    // 1000 frames of six interleaved samples: a well-formed file whose channel count is the reason
    // to refuse it.
    six.samples.assign(6 * 1000, 0.1);
    analyzertest::WriteAudio(surround, six, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  }

  // The order matters below: the good files stand at indexes 1 and 6, with bad ones before and
  // between them.
  const analyzertest::ProgramRun run =
      RunAnalyzer({"-q", "--json", "-", text, good1, missing, folder, surround, cut, good2});
  EXPECT_EQ(3, run.status);
  // The reason for the cut file ends at 0:00:0, which matches any stop under ten seconds, because
  // the exact time depends on where the cut falls. The full length is checked separately after the
  // loop.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {text,
       "not an audio file of a kind that is read; reads WAV (also WAVE_FORMAT_EXTENSIBLE), "
       "RF64, W64, AIFF, FLAC, Ogg Vorbis, Opus, MP3"},
      {missing, "No such file or directory"},
      {folder, "a folder, not a file"},
      {surround, "6 channels: only mono and stereo are measured"},
      {cut, "damaged or cut short: decoding stopped after 0:00:0"}};
  for (const auto& [file, reason] : lines) {
    EXPECT_TRUE(Contains(run.err, "quelmar-analyze: " + file + ": " + reason)) << run.err;
  }
  EXPECT_TRUE(Contains(run.err, " of 0:00:02.000\n")) << run.err;
  // Five bad files, five line ends: a message split over two lines or an extra warning would raise
  // the count.
  EXPECT_EQ(5, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;

  const nlohmann::json files = nlohmann::json::parse(run.out)["files"];
  // Failed files keep their place in the report, so indexes follow the command line. This must be
  // an ASSERT, since reading files[6] from a shorter const array is undefined.
  ASSERT_EQ(7u, files.size());
  EXPECT_EQ(good1, files[1]["file"]);
  EXPECT_NEAR(-6.0, files[1]["channels"][0]["sample_peak_db"].get<double>(), 0.01);
  EXPECT_EQ(good2, files[6]["file"]);
  EXPECT_NEAR(-6.0, files[6]["channels"][1]["sample_peak_db"].get<double>(), 0.01);
  EXPECT_TRUE(Contains(files[0]["error"].get<std::string>(), "not an audio file"));
}

// Files opened side by side each keep the reason of their own failure: a good
// file opened on another thread does not turn it into "No Error".
TEST(BadFiles, OpenedInParallelEachKeepTheirOwnReason) {
  analyzertest::TempDir dir;
  std::vector<std::string> args = {"-q", "-j", "8"};
  std::vector<std::string> texts;
  for (int i = 0; i < 48; ++i) {
    const std::string path = dir.Path("file" + std::to_string(i) + ".wav");
    // Good and bad files alternate, 24 of each, so that with eight at a time both kinds are likely
    // to be open together.
    if (i % 2 == 0) {
      std::ofstream(path) << "not audio at all, but long enough to look at\n";
      texts.push_back(path);
    } else {
      analyzertest::WriteAudio(path, analyzertest::Sines(8000, 0.01, -6, -6),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
    args.push_back(path);
  }
  // A mix-up between threads depends on timing, so one clean pass proves little; the same command
  // is run ten times.
  for (int round = 0; round < 10; ++round) {
    const analyzertest::ProgramRun run = RunAnalyzer(args);
    EXPECT_EQ(3, run.status);
    for (const std::string& text : texts) {
      ASSERT_TRUE(Contains(run.err, "quelmar-analyze: " + text + ": not an audio file of a kind"))
          << run.err;
    }
  }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct StatusCase {
  const char* name;
  bool clipped;
  std::vector<std::string> options;
  int status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ClipStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ClipStatus, FailsOnlyWhenAskedAndClipped) {
  const StatusCase& c = GetParam();
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(44100, 0.5, -6, -6);
  if (c.clipped) {
    // Ten samples at full scale, frames 100 to 109, on the right channel only. Float samples hold
    // 1.0 exactly. At --clip-run 11 the run is one sample short, so the same audio has no clip and
    // the status is 0.
    for (int64_t i = 100; i < 110; ++i) audio.at(i, 1) = 1.0;
  }
  const std::string path = dir.Path("take.wav");
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::vector<std::string> args = c.options;
  args.push_back(path);
  const analyzertest::ProgramRun run = RunAnalyzer(args);
  EXPECT_EQ(c.status, run.status) << run.err;
  // The report names the file whatever the status: failing on a clip does not suppress the output.
  EXPECT_TRUE(Contains(run.out, path)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ClipStatus,
    ::testing::Values(StatusCase{"clipped_fails_when_asked", true, {"--fail-on-clip"}, 1},
                      StatusCase{"clean_passes_when_asked", false, {"--fail-on-clip"}, 0},
                      StatusCase{"clipped_passes_unasked", true, {}, 0},
                      StatusCase{"clip_run_longer_than_the_clip",
                                 true,
                                 {"--fail-on-clip", "--clip-run", "11"},
                                 0}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return std::string(p.param.name); });

// The clipped file alone would give 1 and the missing one gives 3; together the result is 3,
// although the clipped file comes first.
TEST(ExitStatus, AnUnreadableFileOutranksAClip) {
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(44100, 0.5, -6, -6);
  for (int64_t i = 100; i < 110; ++i) audio.at(i, 0) = -1.0;
  const std::string path = dir.Path("clipped.wav");
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(3, RunAnalyzer({"--fail-on-clip", path, dir.Path("gone.wav")}).status);
}

// The audio is good, so the status comes from the report alone. The output's parent folder does
// not exist, which makes opening it fail whatever the user's permissions. Each kind of report gets
// its own run, so one failure cannot hide another.
TEST(ExitStatus, AReportThatCannotBeWrittenIs4) {
  analyzertest::TempDir dir;
  const std::string path = dir.Path("ok.wav");
  analyzertest::WriteAudio(path, analyzertest::Sines(44100, 0.1, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const char* option : {"--json", "--csv", "--plot"}) {
    const analyzertest::ProgramRun run =
        RunAnalyzer({option, dir.Path("no/such/folder/out"), path});
    EXPECT_EQ(4, run.status) << option;
    EXPECT_TRUE(Contains(run.err, dir.Path("no/such/folder/out") + ": cannot be written"))
        << run.err;
  }
}

}  // namespace
