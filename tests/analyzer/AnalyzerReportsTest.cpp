// What each report shows: the JSON summary, the CSV of every window against the
// detector's element-wise reference, the table, the order of many files measured at
// once, a saved state's settings, and the plot.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "measure/LevelDetector.h"
#include "settings/SavedState.h"
#include "settings/SettingLimits.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestAudio.h"

namespace {

using analyzertest::Contains;
using analyzertest::RunAnalyzer;

// Quiet, then loud, then quiet again: the smoothing has rises and falls to show.
analyzertest::Audio Steps(int32_t rate) {
  // 1.2 s at 44100 Hz is 52920 frames, and the loop raises frames 17640 up to 35280, the middle
  // third. A factor of 20 adds 26 dB, one of 10 adds 20 dB.
  analyzertest::Audio a = analyzertest::Sines(rate, 1.2, -30.0, -40.0);
  for (int64_t i = a.frames() / 3; i < 2 * a.frames() / 3; ++i) {
    a.at(i, 0) *= 20.0;  // to -4 dBFS
    a.at(i, 1) *= 10.0;  // to -20 dBFS
  }
  return a;
}

// Puts the first line in header, which must not be null, and turns each later line into a row of
// numbers. std::stod throws on a field that is no number, so this suits the CSV of a single file,
// not the one with a file column.
std::vector<std::vector<double>> ParseCsv(const std::string& text, std::string* header) {
  std::istringstream in(text);
  std::getline(in, *header);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) row.push_back(std::stod(f));
    rows.push_back(row);
  }
  return rows;
}

// The same settings twice: options is what the program gets on its command line, the numbers are
// what the reference detector gets. A case must keep the two in step, or the comparison fails for
// no reason in the program.
struct WindowCase {
  const char* name;
  std::vector<std::string> options;
  double window;                                // seconds; 0: the default of 1024 samples
  double peakRise, peakFall, rmsRise, rmsFall;  // NaN: the default
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class CsvWindows : public ::testing::TestWithParam<WindowCase> {};

// The CSV rows are the smoothed levels after each window, as the detector's element-wise
// reference (LevelDetector::Run over the window's samples) computes them.
TEST_P(CsvWindows, EqualTheDetectorsReference) {
  const WindowCase& c = GetParam();
  constexpr int32_t kRate = 44100;
  analyzertest::TempDir dir;
  const analyzertest::Audio audio = Steps(kRate);
  const std::string path = dir.Path("steps.wav");
  // Samples stored as 64-bit doubles are not rounded to a coarser format, so the program and the
  // reference can agree to 1e-9.
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--csv", "-", path});
  const analyzertest::ProgramRun run = RunAnalyzer(args);
  ASSERT_EQ(0, run.status) << run.err;
  std::string header;
  const auto rows = ParseCsv(run.out, &header);
  EXPECT_EQ("time_s,peak_l_db,peak_r_db,rms_l_db,rms_r_db", header);

  const double window =
      c.window > 0 ? c.window : quelmar::SettingLimits::DefaultWindowLength(kRate);
  // The default coefficient does not follow a window set by an option: odd_window measures 3001
  // samples at a time, yet its k is still computed from 1024 / 44100 s.
  const double k = quelmar::SettingLimits::DefaultCoefficient(
      window > 0 && c.window == 0 ? window : 1024.0 / kRate);
  // NaN compares unequal even to itself, so == could not find the mark for a default.
  const auto pick = [](double v, double fallback) { return std::isnan(v) ? fallback : v; };
  // One detector for each channel, set up once and then run over the windows in order, since the
  // smoothing carries on from one window to the next.
  quelmar::LevelDetector reference[2];
  for (quelmar::LevelDetector& d : reference) {
    // Where a case leaves the default, the peak's rise coefficient is 0.0, while the other three
    // fall back to k.
    ASSERT_TRUE(d.Init(kRate, window, 1.0 / 32768.0, pick(c.peakRise, 0.0), pick(c.peakFall, k),
                       pick(c.rmsRise, k), pick(c.rmsFall, k)));
  }
  // The detector's own rounded length is used from here on, so the row count, the times and the
  // sample offsets follow the window it really measures.
  const int32_t n = reference[0].length();
  // The division drops the remainder, as only full windows have a row: 52920 frames make 51 rows
  // of 1024, and the last 696 frames have none.
  ASSERT_EQ(audio.frames() / n, static_cast<int64_t>(rows.size()));
  std::vector<double> samples(static_cast<size_t>(n));
  for (size_t w = 0; w < rows.size(); ++w) {
    SCOPED_TRACE("window " + std::to_string(w));
    ASSERT_EQ(5u, rows[w].size());
    // A row's time is the end of its window, so the first one of 1024 samples reads 1024 / 44100,
    // about 0.0232 s.
    EXPECT_DOUBLE_EQ(static_cast<double>((w + 1) * static_cast<size_t>(n)) / kRate, rows[w][0]);
    for (int ch = 0; ch < 2; ++ch) {
      for (int32_t i = 0; i < n; ++i) {
        // Samples are interleaved, left then right: with n = 1024, sample 5 of window 2 on the
        // right is at (2 * 1024 + 5) * 2 + 1 = 4107. The factor brings them to the 16-bit range
        // before the detector sees them.
        samples[static_cast<size_t>(i)] = audio.samples[(w * n + i) * 2 + ch] * 32768.0;
      }
      double peak = 0.0;
      double rms = 0.0;
      reference[ch].Run(samples.data(), n, peak, rms);
      // Column 0 is the time, so the peaks are in columns 1 and 2 and the RMS levels in 3 and 4.
      EXPECT_NEAR(peak, rows[w][1 + ch], 1e-9);
      EXPECT_NEAR(rms, rows[w][3 + ch], 1e-9);
    }
  }
}

const double kDefault = NAN;

// The last argument names each test after its case, and GoogleTest accepts only letters, digits
// and underscores there. The window is given once as a separate word and once after an equals
// sign, so both spellings are tried.
INSTANTIATE_TEST_SUITE_P(
    Settings, CsvWindows,
    ::testing::Values(WindowCase{"defaults", {}, 0.0, kDefault, kDefault, kDefault, kDefault},
                      WindowCase{"short_window_own_coefficients",
                                 {"--window", "0.005", "--peak-rise", "0.2", "--peak-fall", "0.9",
                                  "--rms-rise", "0.5", "--rms-fall", "0.95"},
                                 0.005,
                                 0.2,
                                 0.9,
                                 0.5,
                                 0.95},
                      // 3000.5 samples round to 3001: a window that is no power of two, longer than
                      // a block of the plug-in's buffer would be at other rates.
                      WindowCase{"odd_window",
                                 {"--window=0.068038548752834"},
                                 0.068038548752834,
                                 kDefault,
                                 kDefault,
                                 kDefault,
                                 kDefault}),
    [](const ::testing::TestParamInfo<WindowCase>& p) { return std::string(p.param.name); });

TEST(JsonSummary, HasTheKeysScriptsReadAndMonoReadsAsBothChannels) {
  analyzertest::TempDir dir;
  analyzertest::Audio mono;
  mono.rate = 22050;
  mono.channels = 1;
  const analyzertest::Audio stereo = analyzertest::Sines(22050, 0.5, -10.0, -10.0);
  for (int64_t i = 0; i < stereo.frames(); ++i) mono.samples.push_back(stereo.samples[2 * i]);
  // The quotes in the name have to be escaped in the JSON; bare ones would end the string early
  // and the parse would throw.
  const std::string path = dir.Path("mono \"take\".wav");
  analyzertest::WriteAudio(path, mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json all = nlohmann::json::parse(run.out);
  ASSERT_EQ(1u, all.size());
  const nlohmann::json f = all["files"][0];
  for (const char* key : {"file", "duration_s", "rate", "channels"})
    EXPECT_TRUE(f.contains(key)) << key;
  EXPECT_EQ(path, f["file"]);
  // 0.5 s at 22050 Hz is 11025 whole frames, so the duration comes out without rounding.
  EXPECT_DOUBLE_EQ(0.5, f["duration_s"].get<double>());
  EXPECT_EQ(22050, f["rate"].get<int>());
  ASSERT_EQ(2u, f["channels"].size());
  EXPECT_EQ("L", f["channels"][0]["name"]);
  EXPECT_EQ("R", f["channels"][1]["name"]);
  for (const char* key : {"peak_max_db", "rms_max_db", "rms_overall_db", "sample_peak_db"}) {
    EXPECT_TRUE(f["channels"][0][key].is_number()) << key;
    EXPECT_EQ(f["channels"][0][key], f["channels"][1][key]) << key;
  }
  EXPECT_TRUE(f["channels"][0]["clips"].is_number_integer());
  EXPECT_TRUE(f["channels"][0]["clip_times_s"].is_array());
  EXPECT_NEAR(-10.0, f["channels"][0]["sample_peak_db"].get<double>(), 0.01);
}

TEST(JsonSummary, AFileShorterThanAWindowHasNoSmoothedLevel) {
  analyzertest::TempDir dir;
  const std::string path = dir.Path("blip.wav");
  // 0.01 s is 441 frames, fewer than the 1024 of the default window, so no window is ever full.
  analyzertest::WriteAudio(path, analyzertest::Sines(44100, 0.01, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const analyzertest::ProgramRun run = RunAnalyzer({"--json", "-", path});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json ch = nlohmann::json::parse(run.out)["files"][0]["channels"][0];
  // Without a full window the smoothed levels are null, not some very low number; the sample peak
  // needs no window and is still given.
  EXPECT_TRUE(ch["peak_max_db"].is_null());
  EXPECT_TRUE(ch["rms_max_db"].is_null());
  EXPECT_NEAR(-6.0, ch["sample_peak_db"].get<double>(), 0.01);
}

TEST(Table, ShowsEachFileItsSettingsAndItsChannels) {
  analyzertest::TempDir dir;
  analyzertest::Audio audio = analyzertest::Sines(48000, 2.0, -6, -12);
  // Three full-scale samples in a row are one clip when a run of 2 is enough, and 60000 / 48000
  // gives its time, 1.25 s. Among 96000 frames they raise the overall RMS by only about 0.001 dB,
  // so it still shows as -9.01.
  for (int64_t i = 60000; i < 60003; ++i) audio.at(i, 0) = 1.0;
  const std::string path = dir.Path("table.wav");
  analyzertest::WriteAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const analyzertest::ProgramRun run = RunAnalyzer({"--clip-run", "2", path});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_EQ(path +
                "\n"
                "  WAV (Microsoft), 32 bit float, 48000 Hz, stereo, 0:00:02.000\n"
                "  window 1024 samples (0.021333333333333333 s); clip: 2 samples at or above 32767 "
                "of the 16-bit range\n"
                "  ch    peak max    RMS max  RMS overall  sample peak    clips  first clips\n",
            run.out.substr(0, run.out.find("  L ")));
  // RMS 3.01 dB under a sine's crest; the clip's samples reach full scale.
  EXPECT_TRUE(Contains(
      run.out, "  L         0.00      -9.01        -9.01         0.00        1  0:00:01.250\n"))
      << run.out;
  EXPECT_TRUE(
      Contains(run.out, "  R       -12.00     -15.01       -15.01       -12.00        0  \n"))
      << run.out;
}

// Files measured at once are reported in the order given, each as it would be alone.
TEST(ManyFiles, InParallelReportInTheOrderGivenAsOneByOne) {
  analyzertest::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    // The longest first, so that later files finish earlier.
    files.push_back(dir.Path("take" + std::to_string(i) + ".flac"));
    // Lengths go from 3.0 s down to 1.0 s and left levels from 0 down to -15 dB, so a report put
    // under the wrong name shows by its level.
    analyzertest::WriteAudio(files.back(),
                             analyzertest::Sines(44100, 3.0 - 0.4 * i, -3.0 * i, -40.0),
                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  }
  std::vector<std::string> parallel = {"-j", "6", "--json", "-"};
  std::vector<std::string> serial = {"-j1", "--json", "-"};
  parallel.insert(parallel.end(), files.begin(), files.end());
  serial.insert(serial.end(), files.begin(), files.end());
  const analyzertest::ProgramRun a = RunAnalyzer(parallel);
  const analyzertest::ProgramRun b = RunAnalyzer(serial);
  ASSERT_EQ(0, a.status) << a.err;
  // The whole text has to match, so nothing in it may depend on which file finishes first.
  EXPECT_EQ(a.out, b.out);
  const nlohmann::json reports = nlohmann::json::parse(a.out)["files"];
  ASSERT_EQ(files.size(), reports.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i], reports[i]["file"]);
    EXPECT_NEAR(-3.0 * static_cast<double>(i),
                reports[i]["channels"][0]["sample_peak_db"].get<double>(), 0.01);
  }
  // With several files the CSV says which file each row is of.
  const analyzertest::ProgramRun csv = RunAnalyzer({"--csv", "-", files[0], files[1]});
  EXPECT_EQ(0u, csv.out.find("time_s,peak_l_db,peak_r_db,rms_l_db,rms_r_db,file\n"));
  EXPECT_TRUE(Contains(csv.out, "," + files[1] + "\n"));
}

// Writes each chunk as its length in four bytes, lowest first, and then its contents; a length of
// 32 is written 20 00 00 00. The last cut bytes are left off. cut must not exceed the file's size,
// or the unsigned subtraction wraps and nothing is cut.
void WriteState(const std::string& path, const quelmar::SavedState& state, size_t cut = 0) {
  std::string bytes;
  const auto all = state.Bytes();
  size_t at = 0;
  for (int c = 0; c < quelmar::SavedState::kChunkCount; ++c) {
    const auto n = static_cast<uint32_t>(quelmar::SavedState::ChunkBytes(c));
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(n >> (8 * b) & 0xFF);
    bytes.append(reinterpret_cast<const char*>(all.data()) + at, n);
    at += n;
  }
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program reads it.
  std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() - cut);
}

TEST(SavedStateFile, GivesItsSettingsAndTheOptionsOutrankIt) {
  analyzertest::TempDir dir;
  const std::string audio = dir.Path("a.wav");
  analyzertest::WriteAudio(audio, analyzertest::Sines(44100, 0.5, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  quelmar::SavedState state;
  // The four coefficients all differ, so two fields read in the wrong order would show, and they
  // are exact in binary.
  state.windowLength = 0.05;
  state.clipMaxCount = 7;
  state.peakRise = 0.25;
  state.peakFall = 0.5;
  state.rmsRise = 0.75;
  state.rmsFall = 0.125;
  const std::string path = dir.Path("session.state");
  WriteState(path, state);

  const analyzertest::ProgramRun run = RunAnalyzer({"--state", path, "--json", "-", audio});
  ASSERT_EQ(0, run.status) << run.err;
  const nlohmann::json f = nlohmann::json::parse(run.out)["files"][0];
  EXPECT_EQ(0.05, f["window_s"].get<double>());
  // 0.05 s * 44100 Hz = 2205 samples.
  EXPECT_EQ(2205, f["window_samples"].get<int>());
  EXPECT_EQ(7, f["clip_run"].get<int>());
  EXPECT_EQ(0.25, f["peak_rise"].get<double>());
  EXPECT_EQ(0.5, f["peak_fall"].get<double>());
  EXPECT_EQ(0.75, f["rms_rise"].get<double>());
  EXPECT_EQ(0.125, f["rms_fall"].get<double>());

  const analyzertest::ProgramRun over =
      RunAnalyzer({"--state", path, "--clip-run", "2", "--rms-fall=0.5", "--json", "-", audio});
  const nlohmann::json g = nlohmann::json::parse(over.out)["files"][0];
  // An option replaces its own setting and leaves the rest: these two come from the command line,
  // the window still from the file.
  EXPECT_EQ(2, g["clip_run"].get<int>());
  EXPECT_EQ(0.5, g["rms_fall"].get<double>());
  EXPECT_EQ(0.05, g["window_s"].get<double>());
}

TEST(SavedStateFile, ThatIsDamagedOrMissingEndsTheRunWithStatus4) {
  analyzertest::TempDir dir;
  const std::string audio = dir.Path("a.wav");
  analyzertest::WriteAudio(audio, analyzertest::Sines(44100, 0.1, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string cut = dir.Path("cut.state");
  WriteState(cut, quelmar::SavedState{}, 3);
  const std::string wrong = dir.Path("wrong.state");
  // The length 9 is needed, as a string built from the literal alone would stop at its first zero
  // byte. The file announces 5 bytes and holds 5, so it is refused for the chunk's size, not for a
  // missing end.
  std::ofstream(wrong, std::ios::binary) << std::string("\x05\x00\x00\x00hello", 9);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {{cut, "not a saved state: chunk 11 is cut short"},
               {wrong, "not a saved state: chunk 1 holds 5 bytes, not 32"},
               {dir.Path("none.state"), "cannot be opened"}};
  for (const auto& c : cases) {
    const analyzertest::ProgramRun run = RunAnalyzer({"--state", c.path, audio});
    EXPECT_EQ(4, run.status);
    EXPECT_TRUE(Contains(run.err, "quelmar-analyze: state file " + c.path + ": " + c.why))
        << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  // Rows follow each other without padding. Nothing checks x and y, so they must lie within the
  // picture.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A file that cannot be read gives an empty Picture, whose width of 0 fails the caller's size
// check before a pixel is touched.
Picture ReadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y) {
      // Rows start stride bytes apart, which may be more than 4 * width. The mask drops the top
      // byte, which is not colour, so that equal colours compare equal.
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return p;
}

// The picture: the zones' colours, the four level lines, and clip marks above the plot
// only where a file clips; several files get numbered pictures.
TEST(Plot, DrawsZonesLevelsAndClipMarks) {
  analyzertest::TempDir dir;
  analyzertest::Audio clipped = Steps(44100);
  // Five full-scale samples on the right, about 0.45 s in. The other file is the same audio
  // without them, so only the clip can make the marks differ.
  for (int64_t i = 20000; i < 20005; ++i) clipped.at(i, 1) = 1.0;
  const std::string a = dir.Path("clipped.wav");
  const std::string b = dir.Path("clean.wav");
  analyzertest::WriteAudio(a, clipped, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  analyzertest::WriteAudio(b, Steps(44100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const analyzertest::ProgramRun run = RunAnalyzer({"--plot", dir.Path("levels.png"), a, b});
  ASSERT_EQ(0, run.status) << run.err;

  const Picture p = ReadPng(dir.Path("levels-1.png"));
  const Picture q = ReadPng(dir.Path("levels-2.png"));
  ASSERT_EQ(1200, p.width);
  ASSERT_EQ(520, p.height);
  ASSERT_EQ(1200, q.width);
  const std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
  // Eight bits store a fraction to within 1/510, about 0.002, so 0.01 leaves room: 0.97 is stored
  // as 247 and reads back as 0.9686.
  const auto has = [&](double r, double g, double bl) {
    for (uint32_t c : colours) {
      if (std::fabs((c >> 16) / 255.0 - r) < 0.01 &&
          std::fabs((c >> 8 & 0xFF) / 255.0 - g) < 0.01 &&
          std::fabs((c & 0xFF) / 255.0 - bl) < 0.01) {
        return true;
      }
    }
    return false;
  };
  // The red, yellow and green zones, and the lines of peak L, peak R, RMS L and RMS R.
  EXPECT_TRUE(has(0.97, 0.78, 0.78));
  EXPECT_TRUE(has(0.98, 0.93, 0.70));
  EXPECT_TRUE(has(0.82, 0.93, 0.82));
  EXPECT_TRUE(has(0.16, 0.44, 0.85));
  EXPECT_TRUE(has(0.90, 0.42, 0.10));
  EXPECT_TRUE(has(0.05, 0.20, 0.45));
  EXPECT_TRUE(has(0.55, 0.20, 0.02));
  // The strip above the plot area, where the clip marks go.
  const auto marks = [](const Picture& pic) {
    // Counts pixels with strong red and no green or blue at all, so the pale red of the zone, with
    // 0.78 of both, would not count as a mark.
    int red = 0;
    for (int y = 34; y < 44; ++y) {
      for (int x = 64; x < 1176; ++x)
        red += (pic.at(x, y) >> 16) > 0xC0 && (pic.at(x, y) & 0xFFFF) == 0;
    }
    return red;
  };
  EXPECT_GT(marks(p), 10);
  EXPECT_EQ(0, marks(q));
}

}  // namespace
