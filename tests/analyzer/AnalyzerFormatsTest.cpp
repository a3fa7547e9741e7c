// Every kind of file the analyzer reads, and the same audio in two kinds giving the
// same report.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestAudio.h"

namespace {

using analyzertest::RunAnalyzer;

struct FormatCase {
  const char* name;
  const char* file;
  int format;
  int channels;
  double tolerance;      // dB; lossy kinds change the samples a little...
  double peakTolerance;  // ...and the peaks more
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FileKinds : public ::testing::TestWithParam<FormatCase> {};

// Sines at -6 dBFS (left) and -12 dBFS (right): sample peak at the crest, plain RMS 3 dB
// under it, and the smoothed peak and RMS readings close to those.
TEST_P(FileKinds, AreDecodedToTheirLevels) {
  const FormatCase& c = GetParam();
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(48000, 2.0, -6.0, -12.0);
  if (c.channels == 1) {
    analyzertest::Audio mono;
    mono.rate = audio.rate;
    mono.channels = 1;
    for (int64_t i = 0; i < audio.frames(); ++i) mono.samples.push_back(audio.at(i, 0));
    audio = mono;
  }
  const std::string path = dir.Path(c.file);
  analyzertest::WriteAudio(path, audio, c.format);

  const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json f = nlohmann::json::parse(run.out)["files"][0];
  EXPECT_EQ(48000, f["rate"].get<int>());
  EXPECT_EQ(c.channels, f["file_channels"].get<int>());
  // Lossy coders may add a frame or so of padding.
  EXPECT_NEAR(2.0, f["duration_s"].get<double>(), c.tolerance > 0.1 ? 0.1 : 1e-9);
  const double crest[2] = {-6.0, c.channels == 1 ? -6.0 : -12.0};
  for (int ch = 0; ch < 2; ++ch) {
    const nlohmann::json& level = f["channels"][ch];
    SCOPED_TRACE(level["name"].get<std::string>());
    EXPECT_NEAR(crest[ch], level["sample_peak_db"].get<double>(), c.peakTolerance);
    EXPECT_NEAR(crest[ch] - 3.0103, level["rms_overall_db"].get<double>(), c.tolerance);
    EXPECT_NEAR(crest[ch], level["peak_max_db"].get<double>(), c.peakTolerance);
    EXPECT_NEAR(crest[ch] - 3.0103, level["rms_max_db"].get<double>(), c.tolerance + 0.05);
    EXPECT_EQ(0, level["clips"].get<int>());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileKinds,
    ::testing::Values(
        FormatCase{"wav_pcm16", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.01, 0.01},
        FormatCase{"wav_extensible_pcm24", "a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 0.01,
                   0.01},
        FormatCase{"wav_pcm8", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 0.1, 0.1},
        FormatCase{"wav_float_mono", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0.01, 0.01},
        FormatCase{"rf64_double", "a.rf64", SF_FORMAT_RF64 | SF_FORMAT_DOUBLE, 2, 0.01, 0.01},
        FormatCase{"w64_pcm32", "a.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_32, 2, 0.01, 0.01},
        FormatCase{"aiff_pcm16", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 0.01, 0.01},
        FormatCase{"flac_pcm24", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 0.01, 0.01},
        FormatCase{"ogg_vorbis", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 0.5, 0.5},
        FormatCase{"ogg_opus", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 0.5, 3.0},
        FormatCase{"mp3", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 0.5, 0.5}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

TEST(FileKinds, FlacAndWavOfTheSameAudioReportTheSame) {
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(44100, 1.5, -3.0, -20.0);
  // A loud stretch with a clip on the left, so that every figure has something to say.
  for (int64_t i = 30000; i < 30010; ++i) audio.at(i, 0) = -1.0;
  const std::string wav = dir.Path("same.wav");
  const std::string flac = dir.Path("same.flac");
  analyzertest::WriteAudio(wav, audio, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  analyzertest::WriteAudio(flac, audio, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);

  const analyzertest::ProgramRun wavRun = RunAnalyzer({"--json", "-", wav});
  const analyzertest::ProgramRun flacRun = RunAnalyzer({"--json", "-", flac});
  ASSERT_EQ(0, wavRun.status) << wavRun.err;
  ASSERT_EQ(0, flacRun.status) << flacRun.err;
  nlohmann::json a = nlohmann::json::parse(wavRun.out)["files"][0];
  nlohmann::json b = nlohmann::json::parse(flacRun.out)["files"][0];
  EXPECT_EQ(3, a["channels"][0]["clips"].get<int>());
  for (nlohmann::json* j : {&a, &b}) {
    j->erase("file");
    j->erase("format");
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(RunAnalyzer({"--csv", "-", wav}).out, RunAnalyzer({"--csv", "-", flac}).out);
}

// A floating-point file with a NaN and infinities: measured as full scale, as the meter
// measures them, and counted as a clip.
TEST(FileKinds, BrokenFloatSamplesReadAsFullScale) {
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(44100, 1.0, -30.0, -30.0);
  audio.at(5000, 1) = std::numeric_limits<double>::quiet_NaN();
  audio.at(5001, 1) = std::numeric_limits<double>::infinity();
  audio.at(5002, 1) = -std::numeric_limits<double>::infinity();
  const std::string path = dir.Path("broken.wav");
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json f = nlohmann::json::parse(run.out)["files"][0];
  EXPECT_EQ(0, f["channels"][0]["clips"].get<int>());
  EXPECT_EQ(1, f["channels"][1]["clips"].get<int>());
  EXPECT_NEAR(0.0, f["channels"][1]["sample_peak_db"].get<double>(), 1e-9);
  EXPECT_NEAR(0.0, f["channels"][1]["peak_max_db"].get<double>(), 1e-9);
  EXPECT_NEAR(-30.0, f["channels"][0]["sample_peak_db"].get<double>(), 0.01);
}

// Doubles far beyond full scale, whose squares no double holds, read their true level.
TEST(FileKinds, HugeDoubleSamplesReadTheirTrueLevel) {
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(44100, 0.5, 0.0, -6.0);
  for (int64_t i = 0; i < audio.frames(); ++i) audio.at(i, 0) *= 1e200;
  const std::string path = dir.Path("huge.wav");
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json left = nlohmann::json::parse(run.out)["files"][0]["channels"][0];
  EXPECT_NEAR(4000.0, left["sample_peak_db"].get<double>(), 0.01);
  EXPECT_NEAR(4000.0 - 3.0103, left["rms_overall_db"].get<double>(), 0.01);
  EXPECT_NEAR(4000.0, left["peak_max_db"].get<double>(), 0.01);
}

// 16-bit files, stereo and mono, of random codes over several of the reads they are
// measured in, the last frames outside any whole group of eight: the sample peak and the
// plain RMS are those of every sample, added up exactly.
TEST(FileKinds, SixteenBitPeakAndRmsCountEverySample) {
  analyzertest::TempDir dir;
  constexpr int64_t kFrames = 3 * (1 << 14) + 13;
  for (const int channels : {2, 1}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    std::vector<int32_t> codes(static_cast<size_t>(kFrames * channels));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> code(-20000, 20000);
    for (int32_t& c : codes) c = code(random) * 65536;
    // Full scale as the very last sample of the left channel, one below it on the right.
    codes[static_cast<size_t>((kFrames - 1) * channels)] = INT32_MIN;
    if (channels == 2) codes[static_cast<size_t>(2 * 20000 + 1)] = 32767 * 65536;
    const std::string path = dir.Path("random.wav");
    analyzertest::WriteInts(path, 44100, channels, codes, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
    ASSERT_EQ(0, run.status) << run.err;
    const nlohmann::json f = nlohmann::json::parse(run.out)["files"][0];
    for (int ch = 0; ch < 2; ++ch) {
      const int from = channels == 2 ? ch : 0;
      long double sum = 0.0L;
      for (int64_t i = 0; i < kFrames; ++i) {
        const long double x = codes[static_cast<size_t>(i * channels + from)] / 65536;
        sum += x * x;
      }
      const double rms =
          10.0 * std::log10(static_cast<double>(sum / kFrames) / (32768.0 * 32768.0));
      const double peak = from == 0 ? 0.0 : 20.0 * std::log10(32767.0 / 32768.0);
      EXPECT_NEAR(peak, f["channels"][ch]["sample_peak_db"].get<double>(), 1e-12);
      EXPECT_NEAR(rms, f["channels"][ch]["rms_overall_db"].get<double>(), 1e-12);
    }
  }
}

}  // namespace
