#include "analyzer/AudioFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace analyzer {

namespace {

SNDFILE* Handle(void* file) { return static_cast<SNDFILE*>(file); }

// libsndfile keeps the error of a failed open in one global, and every open
// clears it: files opened on other threads would otherwise overwrite the reason
// before it is read. Calls through an open handle keep their own error.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  const std::lock_guard<std::mutex> hold(LibraryLock());
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
    return "?";
  }
  return info.name;
}

}  // namespace

AudioFile::~AudioFile() {
  if (file_ != nullptr) sf_close(Handle(file_));
}

const char* AudioFile::SupportedKinds() {
  return "WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, W64, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and "
         "the other kinds libsndfile reads, mono or stereo";
}

bool AudioFile::Fail(std::string error) {
  error_ = std::move(error);
  return false;
}

bool AudioFile::Open(const std::string& path) {
  // libsndfile says "System error" for all of these; a person wants to know which.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail("a folder, not a file");

  SF_INFO info{};
  SNDFILE* file = nullptr;
  int code = SF_ERR_NO_ERROR;
  {
    const std::lock_guard<std::mutex> hold(LibraryLock());
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) code = sf_error(nullptr);
  }
  if (file == nullptr) {
    if (code == SF_ERR_UNRECOGNISED_FORMAT) {
      return Fail(std::string("not an audio file of a kind that is read; reads ") +
                  SupportedKinds());
    }
    return Fail(std::string("cannot be decoded: ") + sf_error_number(code));
  }
  file_ = file;
  if (info.channels != 1 && info.channels != 2) {
    return Fail(std::to_string(info.channels) + " channels: only mono and stereo are measured");
  }
  if (info.samplerate <= 0) return Fail("no sample rate");
  rate_ = info.samplerate;
  channels_ = info.channels;
  frames_ = info.frames;
  sixteenBit_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  exactLength_ = major != SF_FORMAT_MPEG && major != SF_FORMAT_OGG;
  seeksExactly_ = info.seekable != 0 &&
                  (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                   major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF || major == SF_FORMAT_FLAC);
  // The file's full scale is 1.0 (libsndfile's normalisation, on by default for
  // doubles), and floating-point samples beyond it stay beyond it.
  sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_FALSE);
  format_ = FormatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
            FormatName(info.format & SF_FORMAT_SUBMASK);
  return true;
}

bool AudioFile::Finish(int64_t got, int64_t* count) {
  *count = got > 0 ? got : 0;
  if (*count == 0 && sf_error(Handle(file_)) != SF_ERR_NO_ERROR) {
    return Fail(std::string("decoding failed: ") + sf_strerror(Handle(file_)));
  }
  return true;
}

bool AudioFile::Seek(int64_t frame) {
  if (sf_seek(Handle(file_), frame, SEEK_SET) == frame) return true;
  return Fail(std::string("cannot be sought: ") + sf_strerror(Handle(file_)));
}

bool AudioFile::Read(double* interleaved, int64_t frames, int64_t* got) {
  return Finish(sf_readf_double(Handle(file_), interleaved, frames), got);
}

bool AudioFile::Read(int16_t* interleaved, int64_t frames, int64_t* got) {
  return Finish(sf_readf_short(Handle(file_), interleaved, frames), got);
}

}  // namespace analyzer
