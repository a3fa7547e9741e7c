#pragma once
// Audio fixtures written with libsndfile, as small as the fault they show.
#include <cstdint>
#include <string>
#include <vector>

namespace analyzertest {

// Interleaved frames, 1.0 full scale.
struct Audio {
  int32_t rate = 44100;
  int channels = 2;
  std::vector<double> samples;

  int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
  double& at(int64_t frame, int channel) {
    return samples[static_cast<size_t>(frame * channels + channel)];
  }
};

// A sine on each channel at its own level (dBFS of its crest) and frequency.
Audio Sines(int32_t rate, double seconds, double leftDb, double rightDb, double leftHz = 997.0,
            double rightHz = 441.0);

// Writes audio in a libsndfile format (SF_FORMAT_WAV | SF_FORMAT_PCM_16 and the like);
// throws when libsndfile cannot.
void WriteAudio(const std::string& path, const Audio& audio, int format);
// The same with the samples given as 32-bit integers (a 16-bit sample in the top half),
// so that planted values are exactly the codes wanted.
void WriteInts(const std::string& path, int32_t rate, int channels,
               const std::vector<int32_t>& samples, int format);

}  // namespace analyzertest
