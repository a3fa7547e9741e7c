/*
 * Builds two-channel sine signals in memory and writes sample arrays to sound files through
 * libsndfile. Sines fills an Audio that WriteAudio can store, while WriteInts takes ready integer
 * codes. Both writers share one open helper and throw when opening fails or frames are left
 * unwritten.
 */
#include "support/TestAudio.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>

namespace analyzertest {

Audio Sines(int32_t rate, double seconds, double leftDb, double rightDb, double leftHz,
            double rightHz) {
  Audio a;
  a.rate = rate;
  a.channels = 2;
  const int64_t n = std::llround(seconds * rate);
  a.samples.resize(static_cast<size_t>(n) * 2);
  // A level in dBFS becomes a crest amplitude: 0 dB gives 1.0, -20 dB gives 0.1.
  const double gain[2] = {std::pow(10.0, leftDb / 20.0), std::pow(10.0, rightDb / 20.0)};
  const double hz[2] = {leftHz, rightHz};
  for (int64_t i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      a.at(i, c) = gain[c] * std::sin(2.0 * M_PI * hz[c] * static_cast<double>(i) / rate);
    }
  }
  return a;
}

namespace {

SNDFILE* OpenForWriting(const std::string& path, int32_t rate, int channels, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no handle to ask, the null argument fetches the error of the failed open.
  if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  return file;
}

}  // namespace

void WriteAudio(const std::string& path, const Audio& audio, int format) {
  SNDFILE* file = OpenForWriting(path, audio.rate, audio.channels, format);
  const sf_count_t frames = audio.frames();
  const sf_count_t written = sf_writef_double(file, audio.samples.data(), frames);
  sf_close(file);
  // Checked after sf_close, so that the throw does not leave the file open.
  if (written != frames) throw std::runtime_error(path + ": short write");
}

void WriteInts(const std::string& path, int32_t rate, int channels,
               const std::vector<int32_t>& samples, int format) {
  SNDFILE* file = OpenForWriting(path, rate, channels, format);
  // Whole frames only: 5 samples on 2 channels give 2 frames and the fifth is not written.
  // channels must not be 0.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  const sf_count_t written = sf_writef_int(file, samples.data(), frames);
  sf_close(file);
  if (written != frames) throw std::runtime_error(path + ": short write");
}

}  // namespace analyzertest
