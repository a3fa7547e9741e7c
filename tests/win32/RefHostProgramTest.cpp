// refhost.exe run as a program, with its output and exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "refhost/EffectInstance.h"
#include "refhost/HostSession.h"
#include "refhost/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestWav.h"

// GDI+'s C++ headers expect min and max in their own namespace.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace {

using testwav::TempFile;

// What one run of the program left behind. RefHost fills it once the process has ended; the tests
// then compare the exit code and search the two texts.
struct ProgramRun {
  // The value an unstarted run keeps. None of the tests expects it, so a program that could not be
  // started also fails their exit code checks.
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;
  std::string err;
  // The report lines ("  1.00 s  Peak [dB] ...", or "0:16:40.00  Peak [dB] ..." in a
  // programme of 1000 s or more) of the output, in order.
  std::vector<std::string> reports() const {
    // Static, so the pattern is compiled once and not for every call. It spells out the whole
    // line: a time label, two spaces, the peak pair, three spaces and the RMS pair, each level
    // with exactly one decimal.
    static const std::regex kLine(
        R"(( *[0-9]+\.[0-9]{2} s| *[0-9]+:[0-5][0-9]:[0-5][0-9]\.[0-9]{2})  )"
        R"(Peak \[dB\] L: -?[0-9]+\.[0-9]  R: -?[0-9]+\.[0-9]   )"
        R"(RMS \[dB\] L: -?[0-9]+\.[0-9]  R: -?[0-9]+\.[0-9])");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      // regex_match wants the whole line to fit, not just a part of it. A line with a trailing
      // carriage return would not count as a reading, which is one reason why ReadText removes
      // them.
      if (std::regex_match(line, kLine)) lines.push_back(line);
    }
    return lines;
  }
};

// On success GetFullPathNameA returns the length without the terminator, and when the buffer is
// too small the size it needs, which is larger than the buffer. Both that and a return of 0 for
// failure fall back to the path as given.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

// Reads in binary and drops every carriage return, so that expected texts can be written with a
// plain "\n" even where they span two lines of output. A file that cannot be opened reads as an
// empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// A handle that a child process may inherit. Handles are not inheritable by default, so without
// bInheritHandle set to TRUE here the child could not write to the files it is given as its
// standard output and error.
HANDLE Inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs refhost.exe with args, its output and errors going to files.
ProgramRun RefHost(const std::vector<std::string>& args) {
  ProgramRun run;
  const std::string exe = FullPath(testenv::Path("refhost"));
  std::string commandLine = "\"" + exe + "\"";
  // The quotes keep a path with spaces together as one argument. Nothing inside an argument is
  // escaped, so the arguments must not contain double quotes themselves.
  for (const std::string& arg : args) commandLine += " \"" + arg + "\"";

  // Files of their own for every run: a handle to the last run's files that Wine has not
  // yet let go of would keep them from being opened again, and the program's output
  // would go nowhere.
  static int runs = 0;
  const std::string name = "refhost-" + std::to_string(++runs);
  // Both files exist until RefHost returns, so their text has to be copied into run before that.
  // The callers work only with the copies.
  TempFile outFile(name + ".out", {});
  TempFile errFile(name + ".err", {});
  HANDLE out = Inheritable(outFile.path());
  HANDLE err = Inheritable(errFile.path());
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    // ADD_FAILURE records the failure without leaving the function. The ASSERT macros cannot be
    // used here, because they return without a value and RefHost returns a ProgramRun.
    ADD_FAILURE() << "cannot open " << outFile.path() << " and " << errFile.path()
                  << " for the program's output: error " << GetLastError();
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // This flag makes the three handles below count; without it they are ignored. It also needs
  // handle inheritance switched on in CreateProcessA, which is the TRUE among its arguments.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes its command line as a writable, null-terminated buffer, so the string is
  // copied into a vector of its own and the terminator added by hand.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  const BOOL started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The child has its own inherited copies by now. Closing these leaves the child's as the only
  // ones, so that the files are released when it exits. It is done before the check of started so
  // that a failed start leaks no handles.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
    return run;
  }
  // Two minutes for the whole run. A program that hangs is ended so that the remaining tests can
  // go on, and whatever it had printed by then is still collected below.
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "refhost.exe did not finish";
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Read only after the wait: while the program runs, its output may still sit in its own buffers,
  // and the text would be incomplete.
  run.out = ReadText(outFile.path());
  run.err = ReadText(errFile.path());
  return run;
}

// An absolute path, so that what the child is told to load does not depend on the directory it
// runs in.
std::string Dll() { return FullPath(testenv::Path("quelmar-dll")); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A frame is 4 bytes here, two channels of 16 bits. The tests count on that: 1.3 s gives 57330
// frames or 229320 bytes of audio.
std::vector<uint8_t> StereoWav16(double seconds, double leftDb, double rightDb) {
  return testwav::WavBytes(
      testwav::WavLayout{1, 2, 44100, 16},
      testwav::Int16s(testwav::StereoSines16(44100, seconds, leftDb, rightDb)));
}

TEST(RefHostProgram, HelpListsOptionsAndExitCodes) {
  // The help text goes to standard output with exit code 0, and standard error stays empty. The
  // checks below pin the wording, so changing an option's help means changing this test as well.
  const ProgramRun run = RefHost({"--help"});
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "Usage: refhost --dll PATH")) << run.out;
  for (const char* option :
       {"--wav FILE", "--signal KIND", "--level DBFS", "--freq HZ", "--seconds S", "--rate HZ",
        "--block N", "--format F", "--range 16|32", "--realtime", "--fast", "--interval MS",
        "--screenshot FILE", "--screenshot-at S", "--load-state FILE", "--save-state FILE"}) {
    EXPECT_TRUE(Contains(run.out, option)) << option;
  }
  // The default promised here is what the RefHostByDefault tests check by leaving out both --fast
  // and --realtime.
  EXPECT_TRUE(Contains(run.out, "--fast            process as fast as possible (the default)"));
  EXPECT_TRUE(Contains(run.out, "quelmar-analyze"));
  EXPECT_TRUE(Contains(run.out, "Exit codes:"));
  EXPECT_TRUE(Contains(run.out, "7  a screenshot was asked for, but the effect has no window"));
  // The expected text crosses a line break, so it also fixes where the help wraps.
  EXPECT_TRUE(Contains(run.out, "each as its byte count\n(32 bits, little-endian) followed by"));
  EXPECT_TRUE(Contains(run.out, "9  the state file to load is missing, unreadable or malformed"));
  EXPECT_TRUE(Contains(run.out, "10 the state file to save cannot be written"));
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// One way to make the program fail, with the exit code and a part of the message that belong to
// it. The name becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // "DLL" stands for the plug-in's path
  DWORD exitCode;
  const char* error;
};

// GoogleTest finds this overload through the type's namespace and prints the case by its name.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RefHostFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RefHostFailures, ExplainOnStandardErrorWithTheirOwnExitCode) {
  const FailureCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg == "DLL"        ? Dll()
                   : arg == "NOEFFECT" ? FullPath(testenv::Path("noeffect-dll"))
                   : arg == "NOWINDOW" ? FullPath(testenv::Path("nowindoweffect-dll"))
                                       : arg);
  }
  const ProgramRun run = RefHost(args);
  EXPECT_EQ(c.exitCode, run.exitCode);
  EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
  // Every failure in the table has to show itself before the first reading is printed.
  EXPECT_TRUE(run.reports().empty());
}

// The exit codes group the causes: 2 for the options, 3 for the WAV file, 4 for a library that
// does not load or lacks its exports, 5 for a library that gives no effect and 7 for a missing
// window. The case WavWithSignal names a file that need not exist and still expects 2, so the
// options are checked before any file is opened. kernel32.dll serves as a library that loads well
// but has none of the exports.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefHostFailures,
    ::testing::Values(
        FailureCase{"NoArguments", {}, 2, "--dll PATH is required"},
        FailureCase{"UnknownOption", {"--dll", "DLL", "--loud"}, 2, "unknown option \"--loud\""},
        FailureCase{"BadFormat", {"--dll", "DLL", "--format", "f16"}, 2, "--format must be"},
        FailureCase{"BadRange", {"--dll", "DLL", "--range", "20"}, 2, "--range must be 16 or 32"},
        FailureCase{"MissingValue", {"--dll", "DLL", "--seconds"}, 2, "--seconds needs a value"},
        FailureCase{"WavWithSignal",
                    {"--dll", "DLL", "--wav", "a.wav", "--signal", "sine"},
                    2,
                    "does not go with --wav"},
        FailureCase{"MissingWav", {"--dll", "DLL", "--wav", "no-such-file.wav"}, 3, "no such file"},
        FailureCase{"MissingDll",
                    {"--dll", "no-such-library.dll", "--signal", "sine"},
                    4,
                    "cannot load the effect library"},
        FailureCase{"DllWithoutExports",
                    {"--dll", "kernel32.dll", "--signal", "sine"},
                    4,
                    "does not export LoadEffect, UnLoadEffect, UJVORKDefProps"},
        FailureCase{"DllWithoutEffect",
                    {"--dll", "NOEFFECT", "--signal", "sine", "--fast"},
                    5,
                    "returned no effect"},
        FailureCase{"ScreenshotWithoutWindow",
                    {"--dll", "NOWINDOW", "--signal", "sine", "--fast", "--screenshot", "x.png"},
                    7,
                    "the effect has no window (GetWindow returned null)"},
        FailureCase{"ScreenshotAtWithoutScreenshot",
                    {"--dll", "DLL", "--screenshot-at", "1"},
                    2,
                    "--screenshot-at goes with --screenshot"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// A file that is no library at all: the loader's text names it where it says "%1".
TEST(RefHostProgram, LibraryThatCannotLoadIsNamedInAWholeMessage) {
  // The file exists, so the loader fails on its contents and not on its path, which is a different
  // error from the one in the case MissingDll.
  TempFile junk("not-a-library.dll", std::vector<uint8_t>(600, 'x'));
  const ProgramRun run = RefHost({"--dll", junk.path(), "--signal", "sine"});
  EXPECT_EQ(4u, run.exitCode);
  const std::string opening = "refhost: cannot load the effect library \"" + junk.path() + "\": ";
  // Fatal on purpose: the message must start with this text, and substr below would throw if the
  // error text were shorter than the opening.
  ASSERT_EQ(0u, run.err.find(opening)) << run.err;
  const std::string reason = run.err.substr(opening.size());
  EXPECT_TRUE(Contains(reason, junk.path())) << "the system's text names the file: " << run.err;
  // A percent sign left anywhere in the message would mean that a placeholder of the system's text
  // was printed unfilled. The check relies on the temporary file's own path having no percent
  // sign.
  EXPECT_FALSE(Contains(run.err, "%")) << run.err;
  EXPECT_TRUE(Contains(reason, "(error ")) << run.err;
}

// A file of another format: its name, its first bytes and how the message is to call it. The kind
// carries its article, "a FLAC" or "an MP3", because it is pasted into the sentence as it stands.
struct ForeignFileCase {
  const char* name;
  const char* file;
  std::vector<uint8_t> head;
  const char* kind;
};

void PrintTo(const ForeignFileCase& c, std::ostream* out) { *out << c.name; }

class RefHostForeignFiles : public ::testing::TestWithParam<ForeignFileCase> {};

// Refused before the library is touched, as what they look like, pointing to the
// program that measures them.
TEST_P(RefHostForeignFiles, AreNamedAsWhatTheyLookLike) {
  const ForeignFileCase& c = GetParam();
  std::vector<uint8_t> bytes = c.head;
  // Zeros fill the file up to 256 bytes, so the program has only the first few bytes, and perhaps
  // the name, to go by. The RF64 case is named .wav and must still be recognised, which shows that
  // the contents decide there.
  bytes.resize(256, 0);
  TempFile file(c.file, bytes);
  const ProgramRun run = RefHost({"--dll", Dll(), "--wav", file.path()});
  EXPECT_EQ(3u, run.exitCode);
  // The whole of standard error is compared, so an extra warning or a second line would fail the
  // test too.
  EXPECT_EQ("refhost: \"" + file.path() + "\" looks like " + c.kind +
                " file; this host plays only WAV files. To measure other formats use "
                "quelmar-analyze (make analyzer builds build/bin/quelmar-analyze)\n",
            run.err);
  // The line beginning with Effect and a quote describes the loaded effect. That it is absent
  // shows the file was refused before the library was loaded.
  EXPECT_FALSE(Contains(run.out, "Effect \"")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefHostForeignFiles,
    ::testing::Values(
        ForeignFileCase{"Flac", "song.flac", {'f', 'L', 'a', 'C', 0, 0, 0, 0x22}, "a FLAC"},
        ForeignFileCase{"Mp3", "song.mp3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, "an MP3"},
        ForeignFileCase{"Mp3WithoutTag", "bare.mp3", {0xFF, 0xFB, 0x90, 0x64}, "an MP3"},
        ForeignFileCase{"Rf64NamedWav",
                        "broadcast.wav",
                        {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'},
                        "an RF64"}),
    [](const ::testing::TestParamInfo<ForeignFileCase>& p) { return std::string(p.param.name); });

TEST(RefHostProgram, RefusesAFileThatIsNotWav) {
  // Nine bytes of text that resemble none of the known formats, so the general message is expected
  // instead of one naming a format.
  TempFile text("not-a-wav.wav", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  const ProgramRun run = RefHost({"--dll", Dll(), "--wav", text.path(), "--fast"});
  EXPECT_EQ(3u, run.exitCode);
  EXPECT_TRUE(Contains(run.err, "not a WAV file")) << run.err;
}

// Both are passed to the command line as they are, --format and --range, and together they make
// the test's name.
struct WavPlayCase {
  const char* format;
  const char* range;
};

void PrintTo(const WavPlayCase& c, std::ostream* out) { *out << c.format << ", range " << c.range; }

class RefHostPlaysWav : public ::testing::TestWithParam<WavPlayCase> {};

// Two seconds of 16-bit stereo, -6 dBFS on the left and -20 dBFS on the right, read
// every half second of audio.
TEST_P(RefHostPlaysWav, ReportsTheLevelsOfBothChannels) {
  // A sine's RMS lies about 3 dB below its peak, so -6 and -20 dBFS should read -9.0 and -23.0.
  // The different levels also show up any swap of the two channels.
  TempFile wav("stereo.wav", StereoWav16(2.0, -6.0, -20.0));
  const ProgramRun run =
      RefHost({"--dll", Dll(), "--wav", wav.path(), "--fast", "--interval", "500", "--format",
               GetParam().format, "--range", GetParam().range});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(Contains(run.out, "Effect \"Quelmar\" (2 inputs, 2 outputs)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "(16-bit PCM, stereo, 44100 Hz, 2.00 s)")) << run.out;
  const std::vector<std::string> lines = run.reports();
  // Two seconds at 500 ms make four readings. The count is asserted because the loop and the check
  // of lines[3] index the vector directly.
  ASSERT_EQ(4u, lines.size()) << run.out;
  for (int i = 0; i < 4; ++i) {
    char time[16];
    // The label is the time right-aligned in six columns: i = 0 gives "  0.50 s" and i = 3 gives "
    // 2.00 s". Finding it at position 0 means the line starts with it.
    std::snprintf(time, sizeof time, "%6.2f s", 0.5 * (i + 1));
    EXPECT_EQ(0u, lines[i].find(time)) << lines[i];
  }
  EXPECT_EQ("  2.00 s  Peak [dB] L: -6.0  R: -20.0   RMS [dB] L: -9.0  R: -23.0", lines[3]);
  // 2 s are 88200 frames. In blocks of 512 that is 172.3, so 173 blocks are fed, and the time
  // still reads 2.00 s because the last, partly filled block counts only with its own frames.
  EXPECT_TRUE(Contains(run.out, "Fed 173 blocks, 2.00 s of audio")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, RefHostPlaysWav,
                         ::testing::Values(WavPlayCase{"f64", "16"}, WavPlayCase{"f64", "32"},
                                           WavPlayCase{"f32", "32"}, WavPlayCase{"i32", "32"},
                                           WavPlayCase{"i16", "16"}),
                         [](const ::testing::TestParamInfo<WavPlayCase>& p) {
                           // The range is needed in the name: f64 occurs twice, and test names in
                           // a suite must differ.
                           return std::string(p.param.format) + "_" + p.param.range;
                         });

TEST(RefHostProgram, PlaysMonoOnBothChannelsAndStopsAtSeconds) {
  std::vector<int32_t> samples;
  // Multiplying by 256 moves a 16-bit sample to the 24-bit scale and leaves its level relative to
  // full scale unchanged, so -12 dBFS stays -12 dBFS.
  for (const int16_t s : testwav::StereoSines16(48000, 3.0, -12.0, -12.0))
    samples.push_back(s * 256);
  std::vector<int32_t> mono;
  // The samples are interleaved, left then right, so every second one from index 0 is the left
  // channel alone.
  for (size_t i = 0; i < samples.size(); i += 2) mono.push_back(samples[i]);
  TempFile wav("mono24.wav",
               testwav::WavBytes(testwav::WavLayout{1, 1, 48000, 24}, testwav::Int24s(mono)));
  // The file holds 3 s, but --seconds ends the run at 2. That is 96000 frames, or exactly 200
  // blocks of 480, with a single reading at the end.
  const ProgramRun run = RefHost({"--dll", Dll(), "--wav", wav.path(), "--fast", "--seconds", "2",
                                  "--interval", "2000", "--block", "480"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.reports();
  ASSERT_EQ(1u, lines.size()) << run.out;
  EXPECT_EQ("  2.00 s  Peak [dB] L: -12.0  R: -12.0   RMS [dB] L: -15.0  R: -15.0", lines[0]);
  EXPECT_TRUE(Contains(run.out, "Fed 200 blocks, 2.00 s of audio")) << run.out;
}

TEST(RefHostProgram, SignalsReadTheirLevels) {
  // Options for one signal and the last reading they must lead to. Only the last is compared, when
  // the meter has had the whole run to settle.
  struct Case {
    std::vector<std::string> args;
    const char* last;
  };
  // Digital silence reads -150.0, the lowest value expected in these tests, where a true logarithm
  // of zero would have no finite value. The two sines read an RMS 3 dB below their peak at
  // different rates, block sizes and sample formats.
  const Case cases[] = {
      {{"--signal", "silence", "--seconds", "3", "--interval", "3000"},
       "  3.00 s  Peak [dB] L: -150.0  R: -150.0   RMS [dB] L: -150.0  R: -150.0"},
      {{"--signal", "sine", "--level", "-12", "--format", "i16", "--seconds", "3", "--interval",
        "1500"},
       "  3.00 s  Peak [dB] L: -12.0  R: -12.0   RMS [dB] L: -15.0  R: -15.0"},
      {{"--signal", "sine", "--level", "-3", "--rate", "96000", "--block", "1024", "--range", "32",
        "--format", "f32", "--seconds", "2", "--interval", "1000"},
       "  2.00 s  Peak [dB] L: -3.0  R: -3.0   RMS [dB] L: -6.0  R: -6.0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dll", Dll(), "--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RefHost(args);
    ASSERT_EQ(0u, run.exitCode) << run.err;
    const std::vector<std::string> lines = run.reports();
    // Calling back() on an empty vector is undefined, so an output without readings has to end the
    // test here.
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(c.last, lines.back());
  }
}

TEST(RefHostProgram, ClipBurstsReachFullScale) {
  const ProgramRun run = RefHost({"--dll", Dll(), "--signal", "clip", "--level", "-20", "--fast",
                                  "--seconds", "0.5", "--interval", "20"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.reports();
  // 0.5 s read every 20 ms gives 25 readings, which makes the index 20 used below valid. That
  // reading is taken at 21 * 20 = 420 ms.
  ASSERT_EQ(25u, lines.size()) << run.out;
  EXPECT_TRUE(Contains(lines.front(), "Peak [dB] L: 0.0  R: 0.0")) << lines.front();
  // Between the bursts the peak falls back towards the tone, slowly.
  double left = 0.0;
  // The first "L: " in a line belongs to the peak, as the peak stands before the RMS. The bounds
  // below are loose because the value is caught while it is falling: under -15 shows that it has
  // left full scale, above -20 that it has not yet reached the tone.
  ASSERT_EQ(1, std::sscanf(lines[20].c_str() + lines[20].find("L: "), "L: %lf", &left))
      << lines[20];
  EXPECT_LT(left, -15.0) << lines[20];
  EXPECT_GT(left, -20.0) << lines[20];
}

// As `make demo` plays it, but as fast as possible.
TEST(RefHostProgram, DemoShowsDifferentLevelsPerChannel) {
  const ProgramRun run = RefHost(
      {"--dll", Dll(), "--signal", "demo", "--seconds", "6", "--fast", "--interval", "500"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.reports();
  ASSERT_EQ(12u, lines.size()) << run.out;
  // With a reading every half second, lines[1] is the one at 1 s and lines[5] the one at 3 s. The
  // louder channel has changed sides between them, so a meter that mixed the channels or stuck at
  // old values would fail.
  EXPECT_TRUE(Contains(lines[1], "Peak [dB] L: -6.0  R: -12.0")) << lines[1];
  EXPECT_TRUE(Contains(lines[5], "Peak [dB] L: -20.0  R: -3.0")) << lines[5];
}

// A 1.3 s recording whose header promises 4 s, as a copy cut short leaves it: a warning
// naming the file and what is missing, then the audio that is there, read to its end.
TEST(RefHostProgram, FileShorterThanItsHeaderWarnsAndEndsWithItsAudio) {
  std::vector<uint8_t> bytes = StereoWav16(1.3, -6.0, -20.0);
  // Seconds times rate times bytes per frame: 4 * 44100 * 4 = 705600 bytes, while the file holds
  // 229320. The difference is the 119070 frames the warning must name.
  const uint32_t claimed = 4 * 44100 * 4;
  // The RIFF size counts everything after its own first 8 bytes: the remaining 36 bytes of a plain
  // 44-byte header, then the audio.
  const uint32_t riff = 36 + claimed;
  // The two sizes sit at offsets 4 and 40 of a header with no further chunks before the data.
  // Copying the integers as they are gives the little-endian order WAV needs, because the test
  // runs on x86.
  std::memcpy(&bytes[4], &riff, 4);
  std::memcpy(&bytes[40], &claimed, 4);
  TempFile wav("cut-short.wav", bytes);
  const ProgramRun run = RefHost({"--dll", Dll(), "--wav", wav.path(), "--interval", "500"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_EQ("refhost: warning: \"" + wav.path() +
                "\" is shorter than its header says: the data chunk promises 705600 bytes "
                "(176400 frames, 4.00 s), the file holds 229320 (57330 frames, 1.30 s); 119070 "
                "frames are missing, and what is there is played\n",
            run.err);
  EXPECT_TRUE(Contains(run.out, "(16-bit PCM, stereo, 44100 Hz, 1.30 s)")) << run.out;
  const std::vector<std::string> lines = run.reports();
  // Readings come at 0.5 s and 1.0 s, and a last one at 1.3 s where the audio ends, although no
  // full interval has passed by then.
  ASSERT_EQ(3u, lines.size()) << run.out;
  EXPECT_EQ(0u, lines[1].find("  1.00 s  ")) << lines[1];
  EXPECT_EQ("  1.30 s  Peak [dB] L: -6.0  R: -20.0   RMS [dB] L: -9.0  R: -23.0", lines[2]);
  EXPECT_TRUE(Contains(run.out, "Fed 112 blocks, 1.30 s of audio")) << run.out;
}

// Ten minutes of audio without --realtime: played as fast as it goes, read at every
// interval of audio time to its end (the program is given two minutes in all).
struct LongPlayCase {
  // A source of ten minutes of audio. When file is true the test writes a WAV file and adds --wav
  // itself, since its path is known only once the file exists; args then adds nothing.
  const char* name;
  bool file;
  std::vector<std::string> args;
};

void PrintTo(const LongPlayCase& c, std::ostream* out) { *out << c.name; }

class RefHostByDefault : public ::testing::TestWithParam<LongPlayCase> {};

TEST_P(RefHostByDefault, PlaysTenMinutesAsFastAsPossible) {
  const LongPlayCase& c = GetParam();
  std::vector<std::string> args = {"--dll", Dll(), "--interval", "60000"};
  // Declared outside the if so that the temporary file is still there when RefHost plays it below.
  std::unique_ptr<TempFile> wav;
  if (c.file) {
    // 8-bit mono at 8 kHz: 4.8 MB. A square wave a quarter of full scale high.
    std::vector<uint8_t> data(600 * 8000);
    // 8-bit WAV samples are unsigned with silence at 128, so 160 and 96 are 32 above and below it.
    // 32 / 128 is a quarter of full scale, or -12.0 dB. Each level lasts 4 samples, which makes a
    // period of 8 samples, 1 kHz at this rate.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 4) % 2 == 0 ? 160 : 96;
    wav = std::make_unique<TempFile>("ten-minutes.wav",
                                     testwav::WavBytes(testwav::WavLayout{1, 1, 8000, 8}, data));
    args.insert(args.end(), {"--wav", wav->path()});
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramRun run = RefHost(args);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(Contains(run.out, ", as fast as possible\n")) << run.out;
  const std::vector<std::string> lines = run.reports();
  // 600 s at one reading a minute. As RefHost waits two minutes at most, the program has to run at
  // least five times faster than real time to get here.
  ASSERT_EQ(10u, lines.size()) << run.out;
  // Only the peaks are compared, because the two sources differ in RMS: a square wave's equals its
  // peak, a sine's is about 3 dB lower.
  EXPECT_EQ(0u, lines[0].find(" 60.00 s  Peak [dB] L: -12.0  R: -12.0")) << lines[0];
  EXPECT_EQ(0u, lines[9].find("600.00 s  Peak [dB] L: -12.0  R: -12.0")) << lines[9];
  // In blocks of 512 frames the file's 4800000 frames make exactly 9375. The signal's 600 s give
  // 26460000 frames at 44100 Hz, which is 51679.7 blocks and so 51680.
  EXPECT_TRUE(Contains(run.out, c.file ? "Fed 9375 blocks, 600.00 s of audio"
                                       : "Fed 51680 blocks, 600.00 s of audio"))
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RefHostByDefault,
    ::testing::Values(
        LongPlayCase{"WavFile", true, {}},
        LongPlayCase{"Signal", false, {"--signal", "sine", "--level", "-12", "--seconds", "600"}}),
    [](const ::testing::TestParamInfo<LongPlayCase>& p) { return std::string(p.param.name); });

// 1001 s of a signal at the lowest rate, read every 100 s: every label reads as a clock,
// the short ones too, so that the column keeps one width.
TEST(RefHostProgram, ProgrammeOf1000SecondsOrMoreLabelsItsReadingsAsAClock) {
  // The low rate keeps the run short at about a million frames, and 50 Hz lies well below half of
  // that rate, so the sine can be represented.
  const ProgramRun run = RefHost({"--dll", Dll(), "--signal", "sine", "--rate", "1000", "--freq",
                                  "50", "--seconds", "1001", "--interval", "100000"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.reports();
  // Ten readings from 100 s to 1000 s and one more at the end, 1001 s. As clock times, 100 s is
  // 0:01:40 and 1000 s is 0:16:40.
  ASSERT_EQ(11u, lines.size()) << run.out;
  EXPECT_EQ(0u, lines[0].find("0:01:40.00  Peak [dB] L: -6.0  R: -6.0")) << lines[0];
  EXPECT_EQ(0u, lines[9].find("0:16:40.00  Peak [dB] ")) << lines[9];
  EXPECT_EQ(0u, lines[10].find("0:16:41.00  Peak [dB] L: -6.0  R: -6.0")) << lines[10];
  // The clock label is ten characters wide on every line, so the peak column starts at the same
  // place throughout.
  for (const std::string& line : lines) EXPECT_EQ(10u, line.find("  Peak")) << line;
}

TEST(RefHostProgram, RealTimeRunPrintsEveryInterval) {
  const ProgramRun run = RefHost(
      {"--dll", Dll(), "--signal", "sine", "--seconds", "0.6", "--interval", "200", "--realtime"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  const std::vector<std::string> lines = run.reports();
  ASSERT_EQ(3u, lines.size()) << run.out;
  // No --level is given, so this also fixes the default level of the signal at -6 dBFS.
  EXPECT_EQ(0u, lines[2].find("  0.60 s  Peak [dB] L: -6.0  R: -6.0")) << lines[2];
  EXPECT_TRUE(Contains(run.out, "in real time"));
}

// ---- the effect's window: shown, kept running, and taken as a picture ----------------

std::string WindowEffectDll() { return FullPath(testenv::Path("windoweffect-dll")); }

// The stand-in effect's window: its size, and the colour it fills its client area with.
constexpr uint32_t kWindowWidth = 314;
// The output expected in the screenshot test spells this size out as "(314x420)", so that text has
// to change together with the two constants.
constexpr uint32_t kWindowHeight = 420;
// In the order red, green, blue, as IsFill compares them.
constexpr BYTE kFill[3] = {40, 120, 200};

// Unlike ReadText this keeps every byte. The PNG signature contains a carriage return, and the
// state files hold raw numbers in which any byte may occur. A file that cannot be opened gives an
// empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// PNG stores its integers with the highest byte first. Each byte is widened to unsigned before the
// shift, since shifting a promoted signed int by 24 could reach its sign bit. The caller must make
// sure that four bytes follow at.
uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The PNG signature, then the IHDR chunk first with the image's width and height.
void ExpectPngOfSize(const std::string& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> png = ReadBytes(path);
  // 24 bytes cover all that is read below: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then width and height with 4 each. A shorter file ends the check here, before anything is read
  // past its end.
  ASSERT_GE(png.size(), 24u) << path;
  const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(kSignature, kSignature + 8, png.begin())) << path;
  EXPECT_EQ(13u, BigEndian32(png, 8));
  EXPECT_EQ("IHDR", std::string(png.begin() + 12, png.begin() + 16));
  EXPECT_EQ(width, BigEndian32(png, 16));
  EXPECT_EQ(height, BigEndian32(png, 20));
}

// Widens character by character, which is right for ASCII paths only. GDI+ takes its file names as
// wide strings.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// An exact match of the three colours, with alpha left out. That works because PNG stores pixels
// without loss.
bool IsFill(Gdiplus::Color c) {
  return c.GetR() == kFill[0] && c.GetG() == kFill[1] && c.GetB() == kFill[2];
}

// The line of the output that starts with prefix; -1 when there is none.
int LineIndex(const std::string& out, const std::string& prefix) {
  std::istringstream in(out);
  int i = 0;
  for (std::string line; std::getline(in, line); ++i) {
    // rfind with a start position of 0 can match only at the beginning of the line, so this tests
    // for a prefix without searching the rest.
    if (line.rfind(prefix, 0) == 0) return i;
  }
  return -1;
}

// When the picture is asked for, and how many of the three readings must stand above its line in
// the output.
struct ScreenshotCase {
  const char* name;
  std::vector<std::string> at;  // the --screenshot-at option, or nothing
  int readingsBefore;           // readings printed before the screenshot
};

void PrintTo(const ScreenshotCase& c, std::ostream* out) { *out << c.name; }

class RefHostScreenshot : public ::testing::TestWithParam<ScreenshotCase> {};

// 0.9 s read every 0.3 s: the picture comes at its moment among the readings, and
// holds the whole window, caption included, with the client area as the effect drew it.
TEST_P(RefHostScreenshot, WritesThePngOfTheWholeWindowAtItsMoment) {
  const ScreenshotCase& c = GetParam();
  TempFile shot("window.png", {});
  std::vector<std::string> args = {
      "--dll", WindowEffectDll(), "--signal",     "sine",     "--seconds", "0.9", "--interval",
      "300",   "--realtime",      "--screenshot", shot.path()};
  // Added last, as an option with its value or as nothing at all. In the empty case the program
  // has to choose the moment itself.
  args.insert(args.end(), c.at.begin(), c.at.end());
  const ProgramRun run = RefHost(args);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;

  const int shotLine = LineIndex(run.out, "Screenshot of the window (314x420) written to ");
  ASSERT_GE(shotLine, 0) << run.out;
  ASSERT_EQ(3u, run.reports().size()) << run.out;
  const int firstReading = LineIndex(run.out, "  0.30 s");
  ASSERT_GE(firstReading, 0) << run.out;
  // The readings are consecutive lines, so the screenshot's line splits them.
  const int before = shotLine < firstReading ? 0 : std::min(shotLine - firstReading, 3);
  EXPECT_EQ(c.readingsBefore, before) << run.out;
  // shotLine is known to be 0 or more, so if the effect's closing line were missing, its index of
  // -1 would fail this check as well.
  EXPECT_LT(shotLine, LineIndex(run.out, "WindowEffect: ")) << "taken before Stop\n" << run.out;

  ExpectPngOfSize(shot.path(), kWindowWidth, kWindowHeight);
  // GDI+ has to be started before any bitmap is made and must outlive all of them. The Bitmap
  // below sits in a block of its own, which destroys it, and releases the file it holds open, as
  // soon as the two pixels are read.
  refhost::GdiplusSession gdiplus;
  ASSERT_TRUE(gdiplus.ok());
  Gdiplus::Color centre;
  Gdiplus::Color caption;
  {
    Gdiplus::Bitmap image(Wide(shot.path()).c_str());
    ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
    ASSERT_EQ(Gdiplus::Ok, image.GetPixel(kWindowWidth / 2, kWindowHeight / 2, &centre));
    // Row 8 lies within the caption, at the middle of the window's width. If the picture held just
    // the client area, this pixel would have the fill colour.
    ASSERT_EQ(Gdiplus::Ok, image.GetPixel(kWindowWidth / 2, 8, &caption));
  }
  EXPECT_TRUE(IsFill(centre)) << "centre " << int{centre.GetR()} << "," << int{centre.GetG()} << ","
                              << int{centre.GetB()};
  EXPECT_FALSE(IsFill(caption)) << "the top rows are the caption, not the client area";
}

// A picture due at 0.3 s comes before the reading of the same moment, hence 0 and not 1. One due
// at 0.45 s falls between the first and the second reading, and one due at 5 s, beyond the 0.9 s
// played, is taken at the end.
INSTANTIATE_TEST_SUITE_P(
    Moments, RefHostScreenshot,
    ::testing::Values(ScreenshotCase{"AtTheEndByDefault", {}, 3},
                      ScreenshotCase{"AtAReadingBeforeIt", {"--screenshot-at", "0.3"}, 0},
                      ScreenshotCase{"BetweenReadings", {"--screenshot-at", "0.45"}, 1},
                      ScreenshotCase{"PastTheEndAtTheEnd", {"--screenshot-at", "5"}, 3}),
    [](const ::testing::TestParamInfo<ScreenshotCase>& p) { return std::string(p.param.name); });

// The panel's readouts, below the bars (peak, then RMS, left and right), in a picture of
// the whole window.
constexpr RECT kReadouts = {0, 368, 130, 414};

// The pixels of the area row by row, right and bottom edge excluded, as 32-bit values with alpha.
// Two pictures can then be compared with a plain ==. GDI+ must already be running in the caller.
std::vector<uint32_t> PixelsIn(const std::string& path, const RECT& area) {
  std::vector<uint32_t> pixels;
  Gdiplus::Bitmap image(Wide(path).c_str());
  EXPECT_EQ(Gdiplus::Ok, image.GetLastStatus()) << path;
  if (image.GetLastStatus() != Gdiplus::Ok) return pixels;
  EXPECT_EQ(kWindowWidth, image.GetWidth()) << path;
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      Gdiplus::Color c;
      EXPECT_EQ(Gdiplus::Ok, image.GetPixel(x, y, &c));
      pixels.push_back(c.GetValue());
    }
  }
  return pixels;
}

// The plug-in's panel as it first shows, before its timer has ever refreshed it.
void ShootUnrefreshedPanel(const std::string& path) {
  // The effect is loaded into the test's own process here, not through refhost.exe, so that the
  // panel can be photographed right after it appears.
  refhost::HostSession session(testenv::Quelmar());
  ASSERT_TRUE(session.Load());
  session.effect().RegisterItems();
  const HWND window = static_cast<HWND>(session.effect().GetWindow());
  ASSERT_NE(nullptr, window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  // Paints the frame, the client area and the child windows at once instead of leaving it to later
  // messages, so that the picture is complete.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  refhost::Screenshot shot;
  // Has to come before Unload, because the window belongs to the effect.
  EXPECT_TRUE(shot.Save(window, path)) << shot.error();
  session.Unload();
}

// As fast as possible three seconds of audio go by before the panel's first 250 ms
// tick: the picture waits for a refresh, and shows the readouts the same seconds played
// in real time show (the RMS has settled by the last refresh there), not the ones of a
// panel never refreshed.
TEST(RefHostProgram, FastScreenshotShowsTheRefreshedPanel) {
  TempFile fast("fast.png", {});
  TempFile paced("paced.png", {});
  TempFile unrefreshed("unrefreshed.png", {});
  // The list ends with --screenshot and no value, so whatever is appended next must be the path of
  // the picture. Both runs share all the other options, which leaves the pace as their only
  // difference.
  const std::vector<std::string> sine = {"--dll", Dll(),       "--signal", "sine",        "--level",
                                         "-6",    "--seconds", "3",        "--screenshot"};
  std::vector<std::string> args = sine;
  args.push_back(fast.path());
  const ProgramRun run = RefHost(args);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(Contains(run.out, "as fast as possible")) << run.out;
  args = sine;
  // The path goes first, as the value of --screenshot, and only then the next option.
  args.insert(args.end(), {paced.path(), "--realtime"});
  ASSERT_EQ(0u, RefHost(args).exitCode);

  refhost::GdiplusSession gdiplus;
  ASSERT_TRUE(gdiplus.ok());
  // The helper's own ASSERTs end only the helper. This wrapper ends the test as well, so that no
  // picture is compared that was not taken.
  ASSERT_NO_FATAL_FAILURE(ShootUnrefreshedPanel(unrefreshed.path()));
  const std::vector<uint32_t> shown = PixelsIn(fast.path(), kReadouts);
  const std::vector<uint32_t> refreshed = PixelsIn(paced.path(), kReadouts);
  const std::vector<uint32_t> never = PixelsIn(unrefreshed.path(), kReadouts);
  ASSERT_FALSE(shown.empty());
  // Shows that the chosen area really changes with a refresh. If the two were equal, the area
  // would miss the readouts and the comparisons below would prove nothing.
  ASSERT_NE(refreshed, never) << "the area holds the readouts";
  EXPECT_NE(never, shown) << "the fast picture shows a panel never refreshed";
  EXPECT_EQ(refreshed, shown) << "the fast picture's readouts differ from the real-time one's";
}

TEST(RefHostProgram, ScreenshotThatCannotBeWrittenHasItsExitCode) {
  // The directory does not exist, so the picture itself can be taken and only the writing fails.
  // That has its own exit code, 8, apart from the 7 for an effect without a window.
  const ProgramRun run = RefHost({"--dll", WindowEffectDll(), "--signal", "sine", "--fast",
                                  "--seconds", "0.2", "--screenshot", "no-such-dir\\shot.png"});
  EXPECT_EQ(8u, run.exitCode);
  EXPECT_TRUE(Contains(run.err, "refhost: screenshot: cannot write \"no-such-dir\\shot.png\""))
      << run.err;
}

// The window lives on the main thread, which must run its messages while the
// processing thread plays: a second of audio read once keeps a host that merely slept
// to a timer message or so, where a 25 ms timer ticks dozens of times.
TEST(RefHostProgram, WindowKeepsGettingItsMessagesWhileAudioPlays) {
  const ProgramRun run = RefHost({"--dll", WindowEffectDll(), "--signal", "sine", "--seconds", "1",
                                  "--interval", "1000", "--realtime"});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  long timers = -1;
  long paints = -1;
  const size_t at = run.out.find("WindowEffect: ");
  ASSERT_NE(std::string::npos, at) << run.out;
  ASSERT_EQ(2, std::sscanf(run.out.c_str() + at,
                           "WindowEffect: %ld timer and %ld paint messages while playing", &timers,
                           &paints))
      << run.out;
  // A 25 ms timer can tick about 40 times in the second played. Ten leaves room for a slow machine
  // and is still far more than a host that does not run its messages would reach.
  EXPECT_GE(timers, 10) << run.out;
  EXPECT_GE(paints, 10) << run.out;
}

// Without a screenshot a host plays an effect that has no window as before.
TEST(RefHostProgram, EffectWithoutWindowPlays) {
  const ProgramRun run =
      RefHost({"--dll", FullPath(testenv::Path("nowindoweffect-dll")), "--signal", "sine", "--fast",
               "--seconds", "0.5", "--interval", "500"});
  // The same library makes the program end with 7 once a screenshot is asked for, as the case
  // ScreenshotWithoutWindow shows. The window is therefore demanded only when it is needed.
  EXPECT_EQ(0u, run.exitCode) << run.err;
  EXPECT_EQ(1u, run.reports().size()) << run.out;
}

// ---- saved sessions: --save-state and --load-state -----------------------------------

// The effect's settings as its saved state lays them out: eleven chunks, little-endian.
struct Settings {
  double levels[4];  // maximum, alarm, warning, minimum
  int32_t meterType;
  int32_t view;
  int32_t maxStylePeak;
  int32_t maxStyleRms;
  double windowLength;
  // Four bytes, after which the compiler pads the struct to align the next double. The file has no
  // such gap: peakRise is at offset 60 there and at 64 in memory. This is why the state is written
  // and read field by field and not copied as a whole.
  int32_t clipMaxCount;
  double peakRise;
  double peakFall;
  double rmsRise;
  double rmsFall;
};

// The defaults at 44100 Hz: a window of 1024 samples, and the coefficient k of 0.3 s
// over that window, (h - 1) / (h + 1) with h = 0.3 / window.
Settings Defaults() {
  // In numbers: the window is 0.02322 s, h is 12.92 and k is 11.92 / 13.92 = 0.8563.
  // ExpectSettings compares exactly, so the steps of this calculation matter down to the last bit.
  const double window = 1024.0 / 44100.0;
  const double h = 0.3 / window;
  const double k = (h - 1.0) / (h + 1.0);
  // The values follow the member order of Settings. The peak's rise is 0, while its fall and both
  // RMS coefficients are k.
  return {{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0, window, 3, 0.0, k, k, k};
}

// The four levels share the first chunk of 32 bytes, and every other setting has a chunk to
// itself. The sizes add up to 92, which must equal the bytes StateFileBytes puts together, as it
// cuts its payload by this list.
const std::vector<uint32_t> kChunkSizes = {32, 4, 4, 4, 4, 8, 4, 8, 8, 8, 8};

// The type of the argument decides how many bytes are written: 8 for a double, 4 for an int32_t or
// uint32_t. A value of the wrong type would shift everything after it.
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);  // the test runs on little-endian x86
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// Copies the bytes instead of casting the pointer, because the offsets are not all aligned: the
// double at 60 is not on a multiple of 8. There is no bounds check, so the caller has to have
// checked the size.
template <typename T>
T Get(const std::vector<uint8_t>& in, size_t at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}

// The file as the host writes it: per chunk its byte count, then its bytes.
std::vector<uint8_t> StateFileBytes(const Settings& s) {
  // First all settings are laid end to end, then the result is cut into chunks. The order here has
  // to be that of kChunkSizes.
  std::vector<uint8_t> payload;
  for (double level : s.levels) Put(payload, level);
  for (int32_t v : {s.meterType, s.view, s.maxStylePeak, s.maxStyleRms}) Put(payload, v);
  Put(payload, s.windowLength);
  Put(payload, s.clipMaxCount);
  for (double v : {s.peakRise, s.peakFall, s.rmsRise, s.rmsFall}) Put(payload, v);
  std::vector<uint8_t> file;
  size_t at = 0;
  for (uint32_t n : kChunkSizes) {
    // The first chunk takes bytes 0 to 35 of the file, 4 for its count and 32 for the levels, so
    // the second count stands at 36. All eleven make 11 * 4 + 92 = 136 bytes.
    Put(file, n);
    file.insert(file.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                payload.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return file;
}

// Reads a file of the eleven chunks back; the test fails when its layout differs.
void ReadStateFile(const std::vector<uint8_t>& file, Settings* s) {
  std::vector<uint8_t> payload;
  std::vector<uint32_t> sizes;
  for (size_t at = 0; at < file.size();) {
    // Checked before the count is read, and the chunk's length before its bytes are copied, so a
    // damaged file ends in a test failure and not in a read past the end.
    ASSERT_LE(at + 4, file.size()) << "a byte count cut short at " << at;
    const uint32_t n = Get<uint32_t>(file, at);
    ASSERT_LE(at + 4 + n, file.size()) << "chunk " << sizes.size() + 1 << " cut short";
    sizes.push_back(n);
    payload.insert(payload.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   file.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
  }
  // The fixed offsets below hold only for exactly these sizes in this order, so any other layout
  // stops here with s untouched.
  ASSERT_EQ(kChunkSizes, sizes);
  ASSERT_EQ(92u, payload.size());
  // The levels take bytes 0 to 31. Each later offset is the one before plus that field's size, for
  // example 56 + 4 = 60 for peakRise.
  for (int i = 0; i < 4; ++i) s->levels[i] = Get<double>(payload, 8 * i);
  s->meterType = Get<int32_t>(payload, 32);
  s->view = Get<int32_t>(payload, 36);
  s->maxStylePeak = Get<int32_t>(payload, 40);
  s->maxStyleRms = Get<int32_t>(payload, 44);
  s->windowLength = Get<double>(payload, 48);
  s->clipMaxCount = Get<int32_t>(payload, 56);
  s->peakRise = Get<double>(payload, 60);
  s->peakFall = Get<double>(payload, 68);
  s->rmsRise = Get<double>(payload, 76);
  s->rmsFall = Get<double>(payload, 84);
}

// Doubles are compared exactly, not within a tolerance. The settings travel as raw bytes, so a
// round trip must give back the same bits.
void ExpectSettings(const Settings& expected, const Settings& actual) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected.levels[i], actual.levels[i]) << "level " << i;
  EXPECT_EQ(expected.meterType, actual.meterType);
  EXPECT_EQ(expected.view, actual.view);
  EXPECT_EQ(expected.maxStylePeak, actual.maxStylePeak);
  EXPECT_EQ(expected.maxStyleRms, actual.maxStyleRms);
  EXPECT_EQ(expected.windowLength, actual.windowLength);
  EXPECT_EQ(expected.clipMaxCount, actual.clipMaxCount);
  EXPECT_EQ(expected.peakRise, actual.peakRise);
  EXPECT_EQ(expected.peakFall, actual.peakFall);
  EXPECT_EQ(expected.rmsRise, actual.rmsRise);
  EXPECT_EQ(expected.rmsFall, actual.rmsFall);
}

// A tenth of a second of silence, as fast as possible, with these options added.
ProgramRun ShortSession(const std::vector<std::string>& options) {
  // One interval is as long as the whole run, so a session that plays prints exactly one reading.
  std::vector<std::string> args = {"--dll",     Dll(), "--signal",   "silence", "--fast",
                                   "--seconds", "0.1", "--interval", "100"};
  args.insert(args.end(), options.begin(), options.end());
  return RefHost(args);
}

TEST(RefHostState, DefaultSessionSavesElevenChunksOfItsDefaults) {
  TempFile state("default.state", {});
  const ProgramRun run = ShortSession({"--save-state", state.path()});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(Contains(run.out, "Saved 11 chunks (92 bytes) of state to " + state.path() + "\n"))
      << run.out;
  EXPECT_LT(LineIndex(run.out, "Fed "), LineIndex(run.out, "Saved ")) << "saved after playing";

  const std::vector<uint8_t> file = ReadBytes(state.path());
  // Eleven counts of 4 bytes and 92 bytes of settings: 136, with nothing before, between or after
  // them.
  EXPECT_EQ(11u * 4 + 92, file.size());
  Settings saved{};
  ASSERT_NO_FATAL_FAILURE(ReadStateFile(file, &saved));
  ExpectSettings(Defaults(), saved);
  // Written as plain numbers, these two check the formula in Defaults itself. Without them a
  // mistake shared by the test and the effect would go unnoticed.
  EXPECT_NEAR(0.0232200, saved.windowLength, 5e-8);
  EXPECT_NEAR(0.8563210, saved.peakFall, 5e-8);
}

TEST(RefHostState, RestoredSessionSavesTheSameFile) {
  TempFile first("first.state", {});
  TempFile second("second.state", {});
  ASSERT_EQ(0u, ShortSession({"--save-state", first.path()}).exitCode);
  const ProgramRun run =
      ShortSession({"--load-state", first.path(), "--save-state", second.path()});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const int loaded =
      LineIndex(run.out, "Loaded 11 chunks (92 bytes) of saved state from " + first.path());
  ASSERT_GE(loaded, 0) << run.out;
  // The order in the output stands for the order of the work: the effect is loaded, then its state
  // restored, and only then does playing start.
  EXPECT_LT(LineIndex(run.out, "Effect \"Quelmar\""), loaded) << run.out;
  EXPECT_LT(loaded, LineIndex(run.out, "Playing ")) << "restored before it starts\n" << run.out;
  const std::vector<uint8_t> saved = ReadBytes(first.path());
  // The first file is also compared with bytes the test builds itself. That the second equals the
  // first would otherwise hold even if both had the same wrong layout.
  EXPECT_EQ(StateFileBytes(Defaults()), saved);
  EXPECT_EQ(saved, ReadBytes(second.path()));
}

// From the highest level to the lowest, the order of the array and of the file. It does not sort
// or limit, so a test can pass levels that are out of order.
void SetLevels(Settings& s, double max, double alarm, double warning, double min) {
  s.levels[0] = max;
  s.levels[1] = alarm;
  s.levels[2] = warning;
  s.levels[3] = min;
}

// Both functions start from Defaults and change only what matters to the case, so every setting
// they leave alone is expected to come back as its default. They are plain function pointers,
// which a lambda converts to only if it captures nothing.
struct RestoreCase {
  const char* name;
  void (*edit)(Settings&);      // what the file to load holds, over the defaults
  void (*restored)(Settings&);  // what the effect then saves, over the defaults
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RefHostRestores : public ::testing::TestWithParam<RestoreCase> {};

// One file, loaded, played and saved over: what the effect made of it comes back.
TEST_P(RefHostRestores, SettingsOfTheFileAsTheEffectAppliesThem) {
  const RestoreCase& c = GetParam();
  Settings edited = Defaults();
  c.edit(edited);
  TempFile state("edited.state", StateFileBytes(edited));
  // The same path is read and then written. That works only if the program has finished reading
  // the state before it saves, and it leaves no second file that could be mixed up with the first.
  const ProgramRun run = ShortSession({"--load-state", state.path(), "--save-state", state.path()});
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_TRUE(Contains(run.out, "Loaded 11 chunks (92 bytes)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Saved 11 chunks (92 bytes)")) << run.out;

  Settings expected = Defaults();
  c.restored(expected);
  Settings saved{};
  ASSERT_NO_FATAL_FAILURE(ReadStateFile(ReadBytes(state.path()), &saved));
  ExpectSettings(expected, saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefHostRestores,
    ::testing::Values(
        RestoreCase{"MeasurementsOutOfRangeAreLimited",
                    [](Settings& s) {
                      // One value above its range, one below and one above again: 5 s of window, a
                      // clip count of 0 and a coefficient of 1.5.
                      s.windowLength = 5.0;
                      s.clipMaxCount = 0;
                      s.peakRise = 1.5;
                    },
                    [](Settings& s) {
                      // Each value comes back at its nearest limit. The other coefficients still
                      // equal the defaults, so the longer window does not make the effect work
                      // them out anew.
                      s.windowLength = 2.0;
                      s.clipMaxCount = 1;
                      s.peakRise = 1.0;
                    }},
        // Levels that form a chain come back as they were, whatever is in place.
        RestoreCase{"AChainOfLevelsIsKeptWhole",
                    [](Settings& s) { SetLevels(s, -20.0, -30.0, -40.0, -60.0); },
                    [](Settings& s) { SetLevels(s, -20.0, -30.0, -40.0, -60.0); }},
        // Levels out of order are limited one after the other, each against the levels
        // in place when it is applied: max by the alarm level of -6 then in place.
        RestoreCase{"LevelsOutOfOrderAreLimitedOneAfterTheOther",
                    [](Settings& s) { SetLevels(s, -20.0, -10.0, -40.0, -60.0); },
                    [](Settings& s) { SetLevels(s, -6.0, -10.0, -40.0, -60.0); }},
        // Every chunk lands in its own setting: a value of its own for each.
        RestoreCase{"EverySettingInRangeIsKept",
                    [](Settings& s) {
                      // The braces fill Settings in member order, so moving or adding a member
                      // there shifts these values. The fractions are all exact in binary.
                      s = {{-1.0, -9.0, -18.0, -54.0}, 1, 0, 2, 1, 0.5, 7, 0.125, 0.25, 0.5, 0.75};
                    },
                    [](Settings& s) {
                      s = {{-1.0, -9.0, -18.0, -54.0}, 1, 0, 2, 1, 0.5, 7, 0.125, 0.25, 0.5, 0.75};
                    }}),
    [](const ::testing::TestParamInfo<RestoreCase>& p) { return std::string(p.param.name); });

// A state file the program must refuse. When exists is false, the path given to the program names
// no file and bytes does not matter.
struct BadStateCase {
  const char* name;
  bool exists;
  std::vector<uint8_t> bytes;
  const char* error;
};

// GoogleTest also prints a parameter through its stream operator, so this does for these cases
// what PrintTo does for the others.
std::ostream& operator<<(std::ostream& out, const BadStateCase& c) { return out << c.name; }

std::vector<BadStateCase> BadStateCases() {
  std::vector<uint8_t> truncated = StateFileBytes(Defaults());
  // Cuts the 136 bytes to 131. The last chunk starts at 124 with its count of 8, which is still
  // whole, so 3 of its 8 bytes are left, just as the expected message says.
  truncated.resize(truncated.size() - 5);
  // The first four letters, "Quel", are read as a little-endian byte count of 1818588497, far more
  // than the text holds. The very first chunk is therefore refused.
  const std::string garbage = "Quelmar session of last Tuesday, please restore\n";
  return {
      {"Missing", false, {}, "no such file"},
      {"Truncated", true, truncated, "malformed: chunk 11 claims 8 bytes, but only 3 follow"},
      {"Garbage", true, std::vector<uint8_t>(garbage.begin(), garbage.end()),
       "malformed: chunk 1 claims"},
  };
}

class RefHostRefusesState : public ::testing::TestWithParam<BadStateCase> {};

// Refused before the library is touched, as a missing WAV file is.
TEST_P(RefHostRefusesState, WithItsExitCodeBeforeLoadingTheEffect) {
  const BadStateCase& c = GetParam();
  TempFile state("bad.state", c.bytes);
  // The TempFile is created in any case, so the case of a missing file uses a longer path at which
  // nothing was written.
  const std::string path = c.exists ? state.path() : state.path() + ".missing";
  const ProgramRun run = ShortSession({"--load-state", path});
  EXPECT_EQ(9u, run.exitCode);
  EXPECT_TRUE(Contains(run.err, "refhost: state to load: \"" + path + "\": " + c.error)) << run.err;
  // Neither the effect's line nor any reading may appear, which shows that the state was checked
  // before the library was loaded.
  EXPECT_FALSE(Contains(run.out, "Effect \"")) << run.out;
  EXPECT_TRUE(run.reports().empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefHostRefusesState, ::testing::ValuesIn(BadStateCases()),
                         [](const ::testing::TestParamInfo<BadStateCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(RefHostState, SaveThatCannotBeWrittenHasItsExitCode) {
  // The directory does not exist, so the save fails only when the file is to be written. By then
  // the audio has been played, and the reading is still printed, but no line may claim that the
  // state was saved.
  const ProgramRun run = ShortSession({"--save-state", "no-such-dir\\session.state"});
  EXPECT_EQ(10u, run.exitCode);
  EXPECT_TRUE(Contains(run.err,
                       "refhost: state to save: \"no-such-dir\\session.state\": cannot "
                       "be written: "))
      << run.err;
  EXPECT_EQ(1u, run.reports().size()) << "it played first\n" << run.out;
  EXPECT_FALSE(Contains(run.out, "Saved ")) << run.out;
}

}  // namespace
