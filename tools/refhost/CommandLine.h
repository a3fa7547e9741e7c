#pragma once
// The reference host's options and their parsing.
#include <string>
#include <vector>

#include "refhost/PinFormatter.h"
#include "refhost/SignalGenerator.h"

namespace refhost {

// Exit codes of refhost.exe.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,  // anything unforeseen
  kExitBadOptions = 2,
  kExitAudioFile = 3,   // the WAV file is missing, unreadable or of a format we lack
  kExitLibrary = 4,     // the library cannot be loaded or lacks the exports
  kExitNoEffect = 5,    // LoadEffect returned null
  kExitAltered = 6,     // the effect did not pass the audio through unchanged
  kExitNoWindow = 7,    // a screenshot was asked for, but the effect has no window
  kExitScreenshot = 8,  // the screenshot could not be taken or written
  kExitLoadState = 9,   // the state file to load is missing, unreadable or malformed
  kExitSaveState = 10,  // the state file to save cannot be written
};

struct Options {
  bool help = false;
  std::string dll;
  std::string wav;  // empty: a built-in signal
  SignalKind signal = SignalKind::kDemo;
  double levelDb = -6.0;
  double frequency = 997.0;
  double seconds = 0.0;  // 0: the whole file, or kDefaultSeconds of a signal
  int rate = 44100;
  int block = 512;
  PinFormat format = PinFormat::kFloat64;
  int range = 16;         // 16 or 32
  bool realtime = false;  // as fast as possible unless --realtime
  int intervalMs = 1000;
  std::string screenshot;      // empty: none
  double screenshotAt = -1.0;  // seconds of audio; below 0: the end, just before Stop
  std::string loadState;       // empty: the effect keeps its defaults
  std::string saveState;       // empty: nothing saved

  static constexpr double kDefaultSeconds = 6.0;
};

class CommandLine {
 public:
  // Fills options from the arguments after the program name. False on a bad option,
  // with error() saying which.
  bool Parse(const std::vector<std::string>& args, Options* options);
  const std::string& error() const noexcept { return error_; }

  static std::string HelpText();

 private:
  bool Fail(std::string error);

  std::string error_;
};

}  // namespace refhost
