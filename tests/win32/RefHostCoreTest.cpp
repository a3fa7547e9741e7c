// The reference host's own parts: the WAV reader, the pin sample mapping, the option
// parsing, the built-in signals and the session's answers that no plug-in exercises yet
// (the state file has StateFileTest).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "refhost/BlockFeeder.h"
#include "refhost/CommandLine.h"
#include "refhost/PinFormatter.h"
#include "refhost/SignalGenerator.h"
#include "refhost/SystemMessage.h"
#include "refhost/TimeLabel.h"
#include "refhost/WavReader.h"
#include "support/EffectFixture.h"
#include "support/TestSupport.h"
#include "support/TestWav.h"
#include "tests/support/ParamName.h"

namespace {

namespace abi = refhost::abi;
using refhost::PinFormat;
using testwav::TempFile;
using testwav::WavBytes;
using testwav::WavLayout;

// ---- WAV files ---------------------------------------------------------------------

struct WavCase {
  const char* name;
  // In order: format tag (1 is PCM, 3 is floating-point), channels, sample rate and bits per
  // sample, then whether to write the extensible header and an extra LIST chunk.
  WavLayout layout;
  // Sample bytes as they stand in the file, with the channels of a stereo file interleaved.
  std::vector<uint8_t> data;
  std::vector<double> left;  // what the reader must deliver, 1.0 being full scale
  // For a mono file this equals left, since the reader must deliver the one channel on both sides.
  std::vector<double> right;
};

// Each row pairs raw sample bytes with the fractions the reader must make of them. 8-bit samples
// are unsigned around 128, so 64 becomes (64 - 128) / 128 = -0.5. Signed samples are divided by
// the size of their negative limit, so 16-bit -32768 is exactly -1.0 while 32767 stays just below
// 1.0. Floating-point samples pass unscaled and unclipped, which the 1.5 and 2.0 check.
std::vector<WavCase> WavCases() {
  // 2 to the 23rd and, below, 2 to the 31st. Dividing by a power of two loses nothing in a double,
  // so the results can be compared exactly.
  const double i24 = 8388608.0;
  const double i32 = 2147483648.0;
  return {
      {"Pcm8Mono",
       {1, 1, 8000, 8},
       {0, 64, 127, 128, 129, 255},
       {-1.0, -0.5, -1 / 128.0, 0.0, 1 / 128.0, 127 / 128.0},
       {-1.0, -0.5, -1 / 128.0, 0.0, 1 / 128.0, 127 / 128.0}},
      {"Pcm16Stereo",
       {1, 2, 44100, 16},
       testwav::Int16s({-32768, 32767, -1, 1, 0, 16384}),
       {-1.0, -1 / 32768.0, 0.0},
       {32767 / 32768.0, 1 / 32768.0, 0.5}},
      {"Pcm24Stereo",
       {1, 2, 48000, 24},
       testwav::Int24s({-8388608, 8388607, -1, 1, 4194304, -4194304}),
       {-1.0, -1 / i24, 0.5},
       {8388607 / i24, 1 / i24, -0.5}},
      {"Pcm24MonoExtensible",
       {1, 1, 96000, 24, true},
       testwav::Int24s({-8388608, 1, 8388607}),
       {-1.0, 1 / i24, 8388607 / i24},
       {-1.0, 1 / i24, 8388607 / i24}},
      {"Pcm32Stereo",
       {1, 2, 44100, 32},
       testwav::Int32s({std::numeric_limits<int32_t>::min(), 2147483647, -1, 1073741824}),
       {-1.0, -1 / i32},
       {2147483647 / i32, 0.5}},
      {"Float32Stereo",
       {3, 2, 44100, 32},
       testwav::Floats({-1.0f, 1.0f, 0.25f, -0.125f, 1.5f, 0.0f}),
       {-1.0, 0.25, 1.5},
       {1.0, -0.125, 0.0}},
      {"Float64Mono",
       {3, 1, 22050, 64},
       testwav::Doubles({0.1, -0.7, 2.0}),
       {0.1, -0.7, 2.0},
       {0.1, -0.7, 2.0}},
      {"Float32ExtensibleWithListChunk",
       {3, 2, 44100, 32, true, true},
       testwav::Floats({0.5f, -0.5f}),
       {0.5},
       {-0.5}},
      {"Pcm16WithListChunk",
       {1, 1, 44100, 16, false, true},
       testwav::Int16s({100, -100, 7}),
       {100 / 32768.0, -100 / 32768.0, 7 / 32768.0},
       {100 / 32768.0, -100 / 32768.0, 7 / 32768.0}},
  };
}

// Without this GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

class WavFormats : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavFormats, ReadAsFullScaleFractions) {
  const WavCase& c = GetParam();
  // Declared before the reader, so that the reader is destroyed first and the file object after
  // it.
  TempFile file(std::string(c.name) + ".wav", WavBytes(c.layout, c.data));
  refhost::WavReader reader;
  ASSERT_TRUE(reader.Open(file.path())) << reader.error();
  EXPECT_EQ(static_cast<int32_t>(c.layout.rate), reader.sampleRate());
  EXPECT_EQ(c.layout.channels, reader.channels());
  // Frames, not samples: the six values of Pcm16Stereo make three frames.
  EXPECT_EQ(static_cast<int64_t>(c.left.size()), reader.frames());

  // Read in pieces of two frames, across the reader's own buffering.
  std::vector<double> left, right;
  double l[2], r[2];
  // Read returns the number of frames delivered and 0 at the end. Three frames come as 2, then 1,
  // then 0, so only the first n entries of l and r are new each time.
  for (size_t n; (n = reader.Read(l, r, 2)) > 0;) {
    left.insert(left.end(), l, l + n);
    right.insert(right.end(), r, r + n);
  }
  // Exact comparison is meant: a reader that went through float would already fail on the 0.1 of
  // Float64Mono.
  EXPECT_EQ(c.left, left);
  EXPECT_EQ(c.right, right);
  EXPECT_EQ(0, reader.remainingFrames());
}

// The case names become part of the test names, so a new row needs a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, WavFormats, ::testing::ValuesIn(WavCases()),
                         [](const ::testing::TestParamInfo<WavCase>& p) {
                           return std::string(p.param.name);
                         });

struct BadWavCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // Only a part of the expected message; the rest of the wording is free to change.
  const char* error;
};

std::vector<BadWavCase> BadWavCases() {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
  std::vector<uint8_t> noData = WavBytes(WavLayout{}, {});
  // The data chunk was empty, so the last 8 bytes of the file are just its four-letter name and
  // its size.
  noData.resize(noData.size() - 8);  // cut the data chunk's header off
  // The RIFF size counts everything after the first 8 bytes. It is corrected so that the file is
  // consistent and the missing chunk is the one thing left to complain about.
  const uint32_t riffSize = static_cast<uint32_t>(noData.size() - 8);
  std::memcpy(&noData[4], &riffSize, 4);
  return {
      {"Text", text, "not a WAV file"},
      {"Empty", {}, "not a WAV file"},
      {"NoDataChunk", noData, "no data chunk"},
      {"Pcm12Bits", WavBytes(WavLayout{1, 1, 44100, 12}, {0, 0, 0, 0}), "12-bit PCM"},
      {"Float16Bits", WavBytes(WavLayout{3, 1, 44100, 16}, {0, 0}), "16-bit floating-point"},
      {"ThreeChannels", WavBytes(WavLayout{1, 3, 44100, 16}, std::vector<uint8_t>(12, 0)),
       "3 channels"},
      {"Adpcm", WavBytes(WavLayout{2, 2, 44100, 16}, std::vector<uint8_t>(8, 0)),
       "neither PCM nor floating-point"},
  };
}

void PrintTo(const BadWavCase& c, std::ostream* out) { *out << c.name; }

class BadWavFiles : public ::testing::TestWithParam<BadWavCase> {};

// A refusal has to carry both the reason and the path, since the message is all that the user gets
// to see.
TEST_P(BadWavFiles, AreRefusedWithAReason) {
  const BadWavCase& c = GetParam();
  // The bad files too are named .wav, so the refusal has to come from the content.
  TempFile file(std::string(c.name) + ".wav", c.bytes);
  refhost::WavReader reader;
  EXPECT_FALSE(reader.Open(file.path()));
  EXPECT_NE(std::string::npos, reader.error().find(c.error)) << reader.error();
  EXPECT_NE(std::string::npos, reader.error().find(file.path())) << "names the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadWavFiles, ::testing::ValuesIn(BadWavCases()),
                         [](const ::testing::TestParamInfo<BadWavCase>& p) {
                           return std::string(p.param.name);
                         });

// Files of other kinds, as their first bytes give them away: named as what they look
// like, with the program that measures them.
struct ForeignFileCase {
  const char* name;
  std::vector<uint8_t> head;
  // With its article, because it is put as it stands between "looks like " and " file" in the
  // expected message.
  const char* kind;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A literal turned into a std::string ends at its first zero byte, so the FLAC head, for one,
// passes its length of 8. The AIFF literals are split after \x20 because a hex escape takes in
// every hex digit that follows, and the A of AIFF is one.
std::vector<ForeignFileCase> ForeignFileCases() {
  std::vector<uint8_t> w64 = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                              0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  // Only adds zeros behind the 16 bytes given above.
  w64.resize(40, 0);
  return {
      {"Flac", Bytes(std::string("fLaC\0\0\0\x22", 8)), "a FLAC"},
      {"Mp3WithId3Tag", Bytes("ID3\x04\x00\x00\x00\x00\x00\x00"), "an MP3"},
      {"Mp3Frame", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}, "an MP3"},
      {"Rf64", Bytes("RF64\xFF\xFF\xFF\xFFWAVEds64"), "an RF64"},
      {"Ogg", Bytes(std::string("OggS\0\x02\0\0\0\0\0\0", 12)), "an Ogg"},
      {"Aiff",
       Bytes(std::string("FORM\0\0\0\x20"
                         "AIFFCOMM",
                         16)),
       "an AIFF"},
      {"Aifc",
       Bytes(std::string("FORM\0\0\0\x20"
                         "AIFCFVER",
                         16)),
       "an AIFF"},
      {"Wave64", w64, "a Wave64 (W64)"},
  };
}

void PrintTo(const ForeignFileCase& c, std::ostream* out) { *out << c.name; }

class ForeignFiles : public ::testing::TestWithParam<ForeignFileCase> {};

// The files are all named .wav, so the kind can only be told from the first bytes. The message is
// compared whole, which means that a change to its wording in the reader has to be made here too.
TEST_P(ForeignFiles, AreNamedAndPointToTheAnalyzer) {
  const ForeignFileCase& c = GetParam();
  TempFile file(std::string(c.name) + ".wav", c.head);
  refhost::WavReader reader;
  EXPECT_FALSE(reader.Open(file.path()));
  EXPECT_EQ("\"" + file.path() + "\" looks like " + c.kind +
                " file; this host plays only WAV files. To measure other formats use "
                "quelmar-analyze (make analyzer builds build/bin/quelmar-analyze)",
            reader.error());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignFiles, ::testing::ValuesIn(ForeignFileCases()),
                         [](const ::testing::TestParamInfo<ForeignFileCase>& p) {
                           return std::string(p.param.name);
                         });

// A data chunk that claims more than the file holds: the reader delivers what is there,
// whole frames only, and says how much was promised.
TEST(WavReader, FileShorterThanItsDataChunkPlaysWhatIsThere) {
  std::vector<uint8_t> bytes =
      WavBytes(WavLayout{1, 2, 44100, 16}, testwav::Int16s({100, -100, 200, -200, 300, -300}));
  const uint32_t claimed = 4000;  // 1000 frames; 3 are there, and half of a fourth
  // The six samples take the last 12 bytes, and the chunk's 4-byte size stands right before them.
  // The offset is reckoned from the end, so this must come before the two bytes are appended.
  std::memcpy(&bytes[bytes.size() - 12 - 4], &claimed, 4);
  bytes.push_back(0x11);
  bytes.push_back(0x22);
  TempFile file("short.wav", bytes);
  refhost::WavReader reader;
  ASSERT_TRUE(reader.Open(file.path())) << reader.error();
  EXPECT_TRUE(reader.truncated());
  EXPECT_EQ(4000, reader.dataBytesClaimed());
  // 12 bytes of samples and the 2 appended ones. At 4 bytes a frame, 14 / 4 leaves 3 whole frames,
  // and the odd 2 bytes must not come out as samples.
  EXPECT_EQ(14, reader.dataBytesPresent());
  EXPECT_EQ(3, reader.frames());
  EXPECT_EQ(3, reader.remainingFrames());
  // Room for more than there is, filled with a value that no sample has, so that a frame which was
  // not delivered cannot pass for one.
  std::vector<double> left(8, 9.0);
  std::vector<double> right(8, 9.0);
  // Asking for 8 frames yields the 3 that exist; the short count is not an error, and the next
  // call returns 0.
  ASSERT_EQ(3u, reader.Read(left.data(), right.data(), 8));
  EXPECT_DOUBLE_EQ(300 / 32768.0, left[2]);
  EXPECT_DOUBLE_EQ(-300 / 32768.0, right[2]);
  EXPECT_EQ(0u, reader.Read(left.data(), right.data(), 8));
}

TEST(WavReader, WholeFileIsNotTruncated) {
  // Three bytes make an odd chunk, which RIFF pads to an even length. The size in the header
  // leaves the pad byte out, so 3 is the right answer for all three counts.
  TempFile file("whole.wav", WavBytes(WavLayout{1, 1, 8000, 8}, {1, 2, 3}));
  refhost::WavReader reader;
  ASSERT_TRUE(reader.Open(file.path())) << reader.error();
  EXPECT_FALSE(reader.truncated());
  EXPECT_EQ(3, reader.dataBytesClaimed());
  EXPECT_EQ(3, reader.dataBytesPresent());
  EXPECT_EQ(3, reader.frames());
}

TEST(WavReader, MissingFileIsRefused) {
  refhost::WavReader reader;
  EXPECT_FALSE(reader.Open("no-such-folder\\no-such-file.wav"));
  // Open has to fail with a readable reason also when there is no content to judge.
  EXPECT_NE(std::string::npos, reader.error().find("no such file")) << reader.error();
}

// ---- pin samples -------------------------------------------------------------------

struct MappingCase {
  PinFormat format;
  // The full scale that the effect asked the host for, which only the floating-point formats
  // follow.
  int32_t range;
  std::vector<uint8_t> expected;  // the pin bytes for kAudio
};

// GoogleTest prints a failing case through this, so it names the format rather than dumping bytes.
std::ostream& operator<<(std::ostream& out, const MappingCase& c) {
  return out << refhost::PinFormatter::Name(c.format) << ", range answer " << c.range;
}

// Goes past full scale on both sides to show which formats clamp: 1.5 at a full scale of 32768
// becomes 49152 in the floating-point formats, but 32767 in 16-bit integers.
const std::vector<double> kAudio = {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5};

std::vector<MappingCase> MappingCases() {
  const double f16 = 32768.0;
  // This is 2 to the 31st less 256, a value that a float holds exactly.
  const double f32 = 2147483392.0;
  const auto scaled = [](double fullScale) {
    std::vector<double> v;
    for (double x : kAudio) v.push_back(x * fullScale);
    return v;
  };
  // Scales in double and narrows once at the end. The test compares bytes, so an additional
  // rounding on the way could make a difference in the last bit.
  const auto scaledFloats = [&](double fullScale) {
    std::vector<float> v;
    for (double x : scaled(fullScale)) v.push_back(static_cast<float>(x));
    return v;
  };
  const int32_t lo32 = std::numeric_limits<int32_t>::min();
  return {
      {PinFormat::kFloat64, abi::kRange16, testwav::Doubles(scaled(f16))},
      {PinFormat::kFloat64, abi::kRange32, testwav::Doubles(scaled(f32))},
      {PinFormat::kFloat32, abi::kRange16, testwav::Floats(scaledFloats(f16))},
      {PinFormat::kFloat32, abi::kRange32, testwav::Floats(scaledFloats(f32))},
      // The integer formats ignore the range and clamp at their own limits.
      {PinFormat::kInt32, abi::kRange16,
       testwav::Int32s({lo32, lo32, -1073741824, 0, 1073741824, 2147483647, 2147483647})},
      {PinFormat::kInt32, abi::kRange32,
       testwav::Int32s({lo32, lo32, -1073741824, 0, 1073741824, 2147483647, 2147483647})},
      {PinFormat::kInt16, abi::kRange16,
       testwav::Int16s({-32768, -32768, -16384, 0, 16384, 32767, 32767})},
      {PinFormat::kUInt8, abi::kRange32, {0, 0, 64, 128, 192, 255, 255}},
  };
}

class PinMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PinMapping, ScalesToTheRangeOrToTheIntegerSize) {
  const MappingCase& c = GetParam();
  const refhost::PinFormatter formatter(c.format, c.range);
  // Four guard bytes follow the room for the samples. For 16-bit integers that is 7 * 2 + 4 = 18
  // bytes, of which Write may touch the first 14.
  std::vector<uint8_t> out(kAudio.size() * formatter.bytesPerSample() + 4, 0xEE);
  formatter.Write(kAudio.data(), kAudio.size(), out.data());
  EXPECT_EQ(c.expected, std::vector<uint8_t>(out.begin(), out.end() - 4));
  EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(out.end() - 4, out.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PinMapping, ::testing::ValuesIn(MappingCases()),
                         quelmar_test::ParamName());

// Ties each option name to the flag that goes into the pin record and to the size of a sample. The
// flags are written as numbers here so that a changed constant would be noticed.
TEST(PinMapping, FlagsAndWidthsOfTheFiveFormats) {
  struct Case {
    const char* name;
    uint32_t flags;
    size_t width;
  };
  const Case cases[] = {
      {"f64", 0x02, 8}, {"f32", 0x20, 4}, {"i32", 0x04, 4}, {"i16", 0x08, 2}, {"u8", 0x10, 1}};
  for (const Case& c : cases) {
    // Left unset on purpose: Parse fills it in, and the assertion ends the test before it is used
    // if Parse refuses the name.
    PinFormat format;
    ASSERT_TRUE(refhost::PinFormatter::Parse(c.name, &format)) << c.name;
    const refhost::PinFormatter formatter(format, abi::kRange16);
    EXPECT_EQ(c.flags, formatter.flags()) << c.name;
    EXPECT_EQ(c.width, formatter.bytesPerSample()) << c.name;
  }
  PinFormat format;
  EXPECT_FALSE(refhost::PinFormatter::Parse("f16", &format));
}

// ---- options -----------------------------------------------------------------------

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    // After the last word find returns npos, which the minimum turns into the end of the line. For
    // "--dll a.dll" the words are [0, 5) and [6, 11); start then becomes 12 and the loop ends.
    const size_t end = std::min(line.find(' ', start), line.size());
    // Skips the empty words that doubled spaces would give. An empty line gives no words at all,
    // which is how the case without arguments is made.
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Every value here should differ from its default, or an option that is read but not stored would
// go unnoticed. --wav and --realtime are missing because they exclude --signal and --fast.
TEST(CommandLine, ReadsEveryOption) {
  refhost::CommandLine commandLine;
  refhost::Options o;
  ASSERT_TRUE(commandLine.Parse(
      Split("--dll a.dll --signal clip --level -12.5 --freq 440 --seconds 2.5 --rate 48000 "
            "--block 256 --format i16 --range 32 --fast --interval 250 --screenshot shot.png "
            "--screenshot-at 4.5 --load-state in.state --save-state out.state"),
      &o))
      << commandLine.error();
  EXPECT_EQ("a.dll", o.dll);
  EXPECT_TRUE(o.wav.empty());
  EXPECT_EQ(refhost::SignalKind::kClip, o.signal);
  EXPECT_DOUBLE_EQ(-12.5, o.levelDb);
  EXPECT_DOUBLE_EQ(440.0, o.frequency);
  EXPECT_DOUBLE_EQ(2.5, o.seconds);
  EXPECT_EQ(48000, o.rate);
  EXPECT_EQ(256, o.block);
  EXPECT_EQ(PinFormat::kInt16, o.format);
  EXPECT_EQ(32, o.range);
  EXPECT_FALSE(o.realtime);
  EXPECT_EQ(250, o.intervalMs);
  EXPECT_EQ("shot.png", o.screenshot);
  EXPECT_DOUBLE_EQ(4.5, o.screenshotAt);
  EXPECT_EQ("in.state", o.loadState);
  EXPECT_EQ("out.state", o.saveState);
}

// A session is restored from a file and saved back into it.
TEST(CommandLine, LoadsAndSavesTheSameStateFile) {
  refhost::CommandLine commandLine;
  refhost::Options o;
  // Also covers both spellings of an option with a value, joined by an equals sign and as the next
  // argument.
  ASSERT_TRUE(commandLine.Parse({"--dll=x.dll", "--load-state=s.bin", "--save-state", "s.bin"}, &o))
      << commandLine.error();
  EXPECT_EQ("s.bin", o.loadState);
  EXPECT_EQ("s.bin", o.saveState);
}

TEST(CommandLine, PacesByTheSampleRateOnlyWhenAskedTo) {
  refhost::CommandLine commandLine;
  refhost::Options o;
  ASSERT_TRUE(commandLine.Parse({"--dll=x.dll", "--realtime"}, &o)) << commandLine.error();
  EXPECT_TRUE(o.realtime);
  // Parses a second time with the same objects. The --dll of the first call must not count as
  // given twice, and the true left in o.realtime has to be overwritten.
  ASSERT_TRUE(commandLine.Parse({"--dll=x.dll", "--fast"}, &o)) << commandLine.error();
  EXPECT_FALSE(o.realtime);
}

// Gives only the path of the library and a WAV file, so that all the other fields show what they
// hold when their option is left out.
TEST(CommandLine, DefaultsToTheDemoAsFastAsPossible) {
  refhost::CommandLine commandLine;
  refhost::Options o;
  ASSERT_TRUE(commandLine.Parse({"--dll=x.dll", "--wav=song.wav"}, &o)) << commandLine.error();
  EXPECT_EQ("x.dll", o.dll);
  EXPECT_EQ("song.wav", o.wav);
  EXPECT_FALSE(o.realtime);
  EXPECT_EQ(PinFormat::kFloat64, o.format);
  EXPECT_EQ(16, o.range);
  EXPECT_EQ(512, o.block);
  EXPECT_TRUE(o.screenshot.empty());
  EXPECT_LT(o.screenshotAt, 0.0);  // at the end
  EXPECT_TRUE(o.loadState.empty());
  EXPECT_TRUE(o.saveState.empty());
}

// One command line that must be refused, split at its spaces, and a part of the message it must be
// refused with.
struct BadOptionCase {
  const char* args;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const BadOptionCase& c) {
  return out << "\"" << c.args << "\"";
}

class BadOptions : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(BadOptions, AreRefusedNamingTheOption) {
  refhost::CommandLine commandLine;
  refhost::Options o;
  EXPECT_FALSE(commandLine.Parse(Split(GetParam().args), &o));
  EXPECT_NE(std::string::npos, commandLine.error().find(GetParam().error)) << commandLine.error();
}

// Some rows pin down which complaint is made. An option at the end of the line "needs a value",
// while one with nothing behind its equals sign "needs a path". A number must be read to its end,
// so 12x is refused. The first two rows show that a missing --dll is reported whether or not other
// options are there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptions,
    ::testing::Values(
        BadOptionCase{"", "--dll PATH is required"},
        BadOptionCase{"--signal sine", "--dll PATH is required"},
        BadOptionCase{"--dll a.dll --bogus", "unknown option \"--bogus\""},
        BadOptionCase{"--dll a.dll --signal noise", "--signal must be"},
        BadOptionCase{"--dll a.dll --format f16", "--format must be"},
        BadOptionCase{"--dll a.dll --range 24", "--range must be 16 or 32"},
        BadOptionCase{"--dll a.dll --block 0", "--block must be"},
        BadOptionCase{"--dll a.dll --block 12x", "--block must be"},
        BadOptionCase{"--dll a.dll --rate 10", "--rate must be"},
        BadOptionCase{"--dll a.dll --seconds -1", "--seconds must be"},
        BadOptionCase{"--dll a.dll --level 40", "--level must be"},
        BadOptionCase{"--dll a.dll --level loud", "--level must be"},
        BadOptionCase{"--dll a.dll --freq 0", "--freq must be"},
        BadOptionCase{"--dll a.dll --freq 30000", "below half the sample rate"},
        BadOptionCase{"--dll a.dll --interval 5", "--interval must be"},
        BadOptionCase{"--dll a.dll --level", "--level needs a value"},
        BadOptionCase{"--dll a.dll --fast --realtime", "exclude each other"},
        BadOptionCase{"--dll a.dll --block 64 --block 128", "--block given twice"},
        BadOptionCase{"--dll a.dll --wav a.wav --signal sine", "does not go with --wav"},
        BadOptionCase{"--dll a.dll --wav a.wav --rate 48000", "does not go with --wav"},
        BadOptionCase{"--dll a.dll --screenshot", "--screenshot needs a value"},
        BadOptionCase{"--dll a.dll --screenshot=", "--screenshot needs a path"},
        BadOptionCase{"--dll a.dll --screenshot a.png --screenshot-at -1",
                      "--screenshot-at must be"},
        BadOptionCase{"--dll a.dll --screenshot a.png --screenshot-at soon",
                      "--screenshot-at must be"},
        BadOptionCase{"--dll a.dll --screenshot-at 2", "--screenshot-at goes with --screenshot"},
        BadOptionCase{"--dll a.dll --load-state", "--load-state needs a value"},
        BadOptionCase{"--dll a.dll --load-state=", "--load-state needs a path"},
        BadOptionCase{"--dll a.dll --save-state=", "--save-state needs a path"},
        BadOptionCase{"--dll a.dll --save-state a --save-state b", "--save-state given twice"}),
    quelmar_test::ParamName());

// ---- time labels --------------------------------------------------------------------

struct TimeLabelCase {
  double end;      // the last reading's time, which sets the form
  double seconds;  // the label's
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const TimeLabelCase& c) {
  return out << c.seconds << " s of " << c.end << " s";
}

class TimeLabels : public ::testing::TestWithParam<TimeLabelCase> {};

// The form is fixed by the time of the last reading when the label is made, and not by the time
// being printed. So 1.0 s reads "  1.00 s" in a run of 999.99 s but "0:00:01.00" in one of 1000 s.
TEST_P(TimeLabels, ReadAsSecondsUpTo999AndAsAClockAllAlongPastThat) {
  const TimeLabelCase& c = GetParam();
  const refhost::TimeLabel label(c.end);
  EXPECT_EQ(c.text, label.Format(c.seconds));
  // One width down the column: the end's label is as wide as this one.
  EXPECT_EQ(label.Format(c.end).size(), label.Format(c.seconds).size());
}

// Rounding has to happen before the split into hours, minutes and seconds: 59.995 carries over to
// 0:01:00.00 instead of showing 60 seconds. A run of 24 hours needs two digits for the hour, so
// its early labels are padded with a space. 45296.78 s is 12 * 3600 + 34 * 60 + 56.78.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLabels,
    ::testing::Values(
        TimeLabelCase{6.0, 0.5, "  0.50 s"}, TimeLabelCase{6.0, 6.0, "  6.00 s"},
        TimeLabelCase{999.99, 1.0, "  1.00 s"}, TimeLabelCase{999.99, 999.99, "999.99 s"},
        // 999.996 prints as 1000.00: the clock, rounded the same way.
        TimeLabelCase{999.996, 999.996, "0:16:40.00"}, TimeLabelCase{1000.0, 1.0, "0:00:01.00"},
        TimeLabelCase{1000.0, 0.0, "0:00:00.00"}, TimeLabelCase{1001.0, 1001.0, "0:16:41.00"},
        TimeLabelCase{3600.0, 59.994, "0:00:59.99"}, TimeLabelCase{3600.0, 59.995, "0:01:00.00"},
        TimeLabelCase{3600.0, 3599.99, "0:59:59.99"}, TimeLabelCase{3600.0, 3600.0, "1:00:00.00"},
        TimeLabelCase{86400.0, 1.25, " 0:00:01.25"},
        TimeLabelCase{86400.0, 45296.78, "12:34:56.78"},
        TimeLabelCase{86400.0, 86400.0, "24:00:00.00"}),
    [](const ::testing::TestParamInfo<TimeLabelCase>& p) {
      // The times hold decimal points, which test names may not, so the cases are numbered.
      return "Case" + std::to_string(p.index);
    });

// ---- system messages ------------------------------------------------------------------

// The loader's text for a file that is no library names it in an insert.
TEST(SystemMessage, FillsTheInsertWithWhatFailed) {
  const std::string text = refhost::SystemMessage(ERROR_BAD_EXE_FORMAT, "C:\\x\\not-a.dll");
  // Windows keeps a %1 in this text for the name of the file; a percent sign left over would mean
  // that it was not filled in.
  EXPECT_EQ(std::string::npos, text.find('%')) << text;
  EXPECT_NE(std::string::npos, text.find("C:\\x\\not-a.dll")) << text;
  EXPECT_NE(std::string::npos, text.find("(error 193)")) << text;
}

TEST(SystemMessage, TextWithoutInsertsIsKeptAndNumbered) {
  const std::string text = refhost::SystemMessage(ERROR_FILE_NOT_FOUND, "C:\\x\\a.dll");
  // This text has no insert, so the name passed along must not turn up in it.
  EXPECT_EQ(std::string::npos, text.find("a.dll")) << text;
  EXPECT_NE(std::string::npos, text.find("(error 2)")) << text;
  EXPECT_GT(text.size(), std::string("(error 2)").size()) << "the system's text comes first";
  // There is no system text for this code, so the number stands alone, without brackets. It must
  // be printed as unsigned, or it would read -1.
  EXPECT_EQ("error 4294967295", refhost::SystemMessage(0xFFFFFFFFul));
}

// ---- built-in signals --------------------------------------------------------------

struct Stats {
  double peak[2] = {0, 0};
  double sumSquares[2] = {0, 0};
  int64_t frames = 0;
  // The peak is an amplitude, hence the factor 20. Zero gives minus infinity, which is why the
  // tests of silence look at peak itself.
  double PeakDb(int c) const { return 20.0 * std::log10(peak[c]); }
  // The mean of the squares is a power, hence the factor 10. Needs frames to be set and above
  // zero.
  double RmsDb(int c) const { return 10.0 * std::log10(sumSquares[c] / frames); }
};

// Reads the frames [from, to) of a source that starts at frame 0.
Stats Measure(refhost::SignalGenerator& source, int64_t from, int64_t to) {
  std::vector<double> l(static_cast<size_t>(to)), r(static_cast<size_t>(to));
  // Reads everything from frame 0 up to to, since the generator is read in sequence, and then
  // counts only the part from from on. The source has to be a fresh one.
  source.Read(l.data(), r.data(), l.size());
  Stats s;
  for (int64_t n = from; n < to; ++n) {
    const double x[2] = {l[static_cast<size_t>(n)], r[static_cast<size_t>(n)]};
    for (int c = 0; c < 2; ++c) {
      s.peak[c] = std::max(s.peak[c], std::fabs(x[c]));
      s.sumSquares[c] += x[c] * x[c];
    }
  }
  s.frames = to - from;
  return s;
}

TEST(Signals, SineHasItsCrestAtTheLevel) {
  refhost::SignalGenerator sine(refhost::SignalKind::kSine, 48000, -12.0, 1000.0);
  // One second holds 1000 whole cycles of 48 samples, so the RMS is not skewed by a cut-off cycle.
  // It lies 3.01 dB below the crest of a sine: -12.0 - 3.01 = -15.01.
  const Stats s = Measure(sine, 0, 48000);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(-12.0, s.PeakDb(c), 0.01);
    EXPECT_NEAR(-15.01, s.RmsDb(c), 0.01);
  }
}

TEST(Signals, SilenceIsZero) {
  // The level and the frequency are given to show that silence ignores them; the peaks must be
  // exactly zero.
  refhost::SignalGenerator silence(refhost::SignalKind::kSilence, 44100, -6.0, 1000.0);
  const Stats s = Measure(silence, 0, 44100);
  EXPECT_EQ(0.0, s.peak[0]);
  EXPECT_EQ(0.0, s.peak[1]);
}

// Runs of at least n consecutive samples at full scale or above.
int Runs(const std::vector<double>& x, size_t from, size_t to, int n) {
  int runs = 0, run = 0;
  for (size_t i = from; i < to; ++i) {
    run = x[i] >= 1.0 ? run + 1 : 0;
    // Counts a run at the moment it reaches n, so a longer one still counts once. Only positive
    // samples are looked at, which gives one run per cycle of a clipped sine.
    if (run == n) ++runs;
  }
  return runs;
}

TEST(Signals, ClipBurstsSitFlatAtFullScaleEveryHalfSecond) {
  const int rate = 44100;
  refhost::SignalGenerator clip(refhost::SignalKind::kClip, rate, -20.0, 500.0);
  // Two seconds, which hold the four bursts that start every 22050 frames.
  std::vector<double> l(2 * rate), r(2 * rate);
  clip.Read(l.data(), r.data(), l.size());
  EXPECT_EQ(l, r);
  for (int burst = 0; burst < 4; ++burst) {
    const size_t start = static_cast<size_t>(burst * rate / 2);
    // A burst lasts 0.05 s, or 2205 frames, and 500 Hz fits 25 cycles into that.
    const size_t end = start + static_cast<size_t>(0.05 * rate);
    EXPECT_EQ(25, Runs(l, start, end, 3)) << "burst " << burst;  // one run per cycle of 500 Hz
    // Between the bursts the tone keeps to the level asked for, and -20 dB is 0.1; the small
    // addition leaves room for rounding.
    for (size_t i = end; i < start + rate / 2; ++i) ASSERT_LE(std::fabs(l[i]), 0.1 + 1e-12);
  }
  EXPECT_EQ(1.0, *std::max_element(l.begin(), l.end()));
  EXPECT_EQ(-1.0, *std::min_element(l.begin(), l.end()));
}

TEST(Signals, DemoHasItsPassagesAndRepeatsEverySixSeconds) {
  const int rate = 8000;
  // Makes a new generator for each passage, because Measure needs one that starts at frame 0. The
  // times are rounded to frames, since a product like 4.35 * 8000 may come out just below the
  // whole number.
  const auto passage = [&](double from, double to) {
    refhost::SignalGenerator demo(refhost::SignalKind::kDemo, rate, 0.0, 0.0);
    return Measure(demo, std::llround(from * rate), std::llround(to * rate));
  };
  const Stats tones1 = passage(0.0, 1.5);
  EXPECT_NEAR(-6.0, tones1.PeakDb(0), 0.05);
  EXPECT_NEAR(-12.0, tones1.PeakDb(1), 0.05);
  const Stats tones2 = passage(1.5, 3.0);
  EXPECT_NEAR(-20.0, tones2.PeakDb(0), 0.05);
  EXPECT_NEAR(-3.0, tones2.PeakDb(1), 0.05);
  const Stats quiet = passage(3.0, 4.0);
  EXPECT_LT(quiet.PeakDb(0), -44.0);
  EXPECT_LT(quiet.PeakDb(1), -44.0);
  // Bursts at full scale: left at 4.0 s, right at 4.25 s; soft tones between them.
  EXPECT_EQ(1.0, passage(4.0, 4.1).peak[0]);
  EXPECT_LT(passage(4.0, 4.1).PeakDb(1), -17.0);
  EXPECT_EQ(1.0, passage(4.25, 4.35).peak[1]);
  EXPECT_LT(passage(4.25, 4.35).PeakDb(0), -17.0);
  const Stats silence = passage(5.5, 6.0);
  EXPECT_EQ(0.0, silence.peak[0]);
  EXPECT_EQ(0.0, silence.peak[1]);

  refhost::SignalGenerator demo(refhost::SignalKind::kDemo, rate, 0.0, 0.0);
  // 13 s are needed to compare the first 7 s with what comes 6 s later.
  std::vector<double> l(13 * rate), r(13 * rate);
  demo.Read(l.data(), r.data(), l.size());
  // Steps of 97 keep the test short. As 97 shares no factor with the rate, the samples looked at
  // do not keep falling on the same points of a second.
  for (size_t n = 0; n < static_cast<size_t>(7 * rate); n += 97) {
    ASSERT_NEAR(l[n], l[n + 6 * rate], 1e-9) << n;
    ASSERT_NEAR(r[n], r[n + 6 * rate], 1e-9) << n;
  }
}

// ---- the session's own answers -----------------------------------------------------

class Session : public EffectTest {};

TEST_F(Session, KeepsSavedChunksAndHandsThemBackInSequence) {
  // The function through which an effect calls its host. The test calls it directly, with the
  // effect's own handle, and so plays the part of the effect.
  const abi::HostCallback callback = session().callback();
  // Starts from an empty list, so that the comparison below sees just the two chunks saved here.
  session().SetChunks({});
  uint8_t first[4] = {1, 2, 3, 4};
  uint8_t second[2] = {9, 8};
  // The answer is the number of bytes taken.
  EXPECT_EQ(4, callback(raw(), abi::kSaveChunk, 4, first));
  EXPECT_EQ(2, callback(raw(), abi::kSaveChunk, 2, second));
  ASSERT_EQ((std::vector<std::vector<uint8_t>>{{1, 2, 3, 4}, {9, 8}}), session().chunks());

  session().SetChunks(session().chunks());  // rewinds, as LoadState does
  uint8_t a[4] = {0, 0, 0, 0};
  uint8_t b[2] = {0, 0};
  uint8_t c[3] = {7, 7, 7};
  // Chunks come back in the order in which they were saved, each call moving on to the next; the
  // answer is again the number of bytes.
  EXPECT_EQ(4, callback(raw(), abi::kLoadChunk, 4, a));
  EXPECT_EQ(2, callback(raw(), abi::kLoadChunk, 2, b));
  EXPECT_EQ(0, callback(raw(), abi::kLoadChunk, 3, c));  // none left: the value stays
  EXPECT_EQ(0, std::memcmp(a, first, 4));
  EXPECT_EQ(0, std::memcmp(b, second, 2));
  EXPECT_EQ(std::vector<uint8_t>({7, 7, 7}), std::vector<uint8_t>(c, c + 3));
}

// Two of the four notices are out of turn: the End that comes before a Begin, and the second Begin
// while the first is still open. The state does not nest, so a single End closes it in spite of
// the doubled Begin.
TEST_F(Session, NotesUnpairedReconfigureNotices) {
  const abi::HostCallback callback = session().callback();
  callback(raw(), abi::kEndReconfigure, 0, nullptr);
  callback(raw(), abi::kBeginReconfigure, 0, nullptr);
  EXPECT_TRUE(session().reconfiguring());
  callback(raw(), abi::kBeginReconfigure, 0, nullptr);
  callback(raw(), abi::kEndReconfigure, 0, nullptr);
  EXPECT_FALSE(session().reconfiguring());
  EXPECT_EQ(2u, session().protocolErrors().size());
}

// Format changes from the main thread while the processing thread plays: the effect
// replaces its conversion buffer between the reconfigure notices, and the host holds
// Process back meanwhile, so the audio keeps flowing and measuring correctly.
TEST_F(Session, HoldsProcessBackWhileTheEffectReconfigures) {
  effect().Start();
  const int32_t block = session().blockLength();
  constexpr int kChanges = 400;
  constexpr int kBlocksPerChange = 8;
  // Multiplied in 64 bits from the first factor on. With blocks of 512 frames it comes to 400 * 8
  // * 512 = 1638400.
  const int64_t total = int64_t{kChanges} * kBlocksPerChange * block;
  testsupport::TwoSines sines(session().sampleRate(), -6.0, -12.0);
  refhost::BlockFeeder feeder(session(), sines,
                              refhost::PinFormatter(PinFormat::kFloat64, session().sampleRange()),
                              refhost::BlockFeeder::Settings{block, total, false});
  feeder.Start();
  // Has no samples, since it is only there to describe a format to the effect.
  abi::PinBuffer record{nullptr, abi::kFormatFloat64, 0, {}, block, block};
  for (int i = 1; i <= kChanges; ++i) {
    const int64_t until = int64_t{i} * kBlocksPerChange * block;
    // Allowing the blocks first is what makes the two threads overlap; the other way round, the
    // effect would reconfigure while no block is due.
    feeder.AllowUntil(until);
    effect().OnFormatRequest(&record);  // while the blocks just allowed are processed
    // The time limit turns a deadlock between Process and the notices into a failure. In the last
    // round until equals total, so the feeder has had leave for all its frames before Join.
    ASSERT_TRUE(feeder.WaitFor(until, std::chrono::seconds(20)));
  }
  // The processing thread has to be done before its counters and the levels are read, and before
  // Stop.
  feeder.Join();
  EXPECT_EQ(total, feeder.framesFed());
  EXPECT_EQ(0, feeder.mismatchedBlocks());
  EXPECT_TRUE(session().protocolErrors().empty());
  const testsupport::Levels levels = testsupport::ReadLevels(effect());
  // The two sines differ in level, so that mixed-up channels would show, and the readings must
  // match in spite of the 400 changes.
  EXPECT_NEAR(-6.0, levels.peak[0], 0.1);
  EXPECT_NEAR(-12.0, levels.peak[1], 0.1);
  effect().Stop();
}

}  // namespace
