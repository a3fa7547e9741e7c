#include "refhost/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace refhost {

namespace {

bool ToDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ToInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool CommandLine::Fail(std::string error) {
  error_ = std::move(error);
  return false;
}

bool CommandLine::Parse(const std::vector<std::string>& args, Options* options) {
  Options o;
  std::set<std::string> seen;
  error_.clear();

  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    const size_t eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "--help" || name == "-h" || name == "/?") {
      o.help = true;
      continue;
    }
    if (name == "--realtime" || name == "--fast") {
      if (hasValue) return Fail(name + " takes no value");
      if (seen.count(name == "--fast" ? "--realtime" : "--fast") != 0) {
        return Fail("--realtime and --fast exclude each other");
      }
      seen.insert(name);
      o.realtime = name == "--realtime";
      continue;
    }
    static const std::set<std::string> kWithValue = {
        "--dll",     "--wav",        "--signal",        "--level",      "--freq",
        "--seconds", "--rate",       "--block",         "--format",     "--interval",
        "--range",   "--screenshot", "--screenshot-at", "--load-state", "--save-state"};
    if (kWithValue.count(name) == 0) return Fail("unknown option \"" + args[i] + "\"");
    if (!hasValue) {
      if (i + 1 >= args.size()) return Fail(name + " needs a value");
      value = args[++i];
    }
    if (!seen.insert(name).second) return Fail(name + " given twice");

    if (name == "--dll") {
      if (value.empty()) return Fail("--dll needs a path");
      o.dll = value;
    } else if (name == "--wav") {
      if (value.empty()) return Fail("--wav needs a path");
      o.wav = value;
    } else if (name == "--signal") {
      if (!SignalGenerator::Parse(value, &o.signal)) {
        return Fail("--signal must be sine, silence, clip or demo, not \"" + value + "\"");
      }
    } else if (name == "--level") {
      if (!ToDouble(value, &o.levelDb) || o.levelDb > 20.0 || o.levelDb < -300.0) {
        return Fail("--level must be a level in dBFS from -300 to 20, not \"" + value + "\"");
      }
    } else if (name == "--freq") {
      if (!ToDouble(value, &o.frequency) || o.frequency <= 0.0) {
        return Fail("--freq must be a frequency above 0 Hz, not \"" + value + "\"");
      }
    } else if (name == "--seconds") {
      if (!ToDouble(value, &o.seconds) || o.seconds <= 0.0 || o.seconds > 86400.0) {
        return Fail("--seconds must be above 0 and at most 86400, not \"" + value + "\"");
      }
    } else if (name == "--rate") {
      if (!ToInt(value, &o.rate) || o.rate < 1000 || o.rate > 768000) {
        return Fail("--rate must be a whole number of Hz from 1000 to 768000, not \"" + value +
                    "\"");
      }
    } else if (name == "--block") {
      if (!ToInt(value, &o.block) || o.block < 1 || o.block > 65536) {
        return Fail("--block must be a sample count from 1 to 65536, not \"" + value + "\"");
      }
    } else if (name == "--format") {
      if (!PinFormatter::Parse(value, &o.format)) {
        return Fail("--format must be f64, f32, i32, i16 or u8, not \"" + value + "\"");
      }
    } else if (name == "--range") {
      if (!ToInt(value, &o.range) || (o.range != 16 && o.range != 32)) {
        return Fail("--range must be 16 or 32, not \"" + value + "\"");
      }
    } else if (name == "--interval") {
      if (!ToInt(value, &o.intervalMs) || o.intervalMs < 10 || o.intervalMs > 3600000) {
        return Fail("--interval must be a number of milliseconds from 10 to 3600000, not \"" +
                    value + "\"");
      }
    } else if (name == "--screenshot") {
      if (value.empty()) return Fail("--screenshot needs a path");
      o.screenshot = value;
    } else if (name == "--load-state" || name == "--save-state") {
      if (value.empty()) return Fail(name + " needs a path");
      (name == "--load-state" ? o.loadState : o.saveState) = value;
    } else if (name == "--screenshot-at") {
      if (!ToDouble(value, &o.screenshotAt) || o.screenshotAt < 0.0 || o.screenshotAt > 86400.0) {
        return Fail("--screenshot-at must be a time in seconds from 0 to 86400, not \"" + value +
                    "\"");
      }
    }
  }

  if (!o.help) {
    if (seen.count("--screenshot-at") != 0 && o.screenshot.empty()) {
      return Fail("--screenshot-at goes with --screenshot");
    }
    if (o.dll.empty()) return Fail("--dll PATH is required");
    if (!o.wav.empty()) {
      // A file plays at its own rate and with its own contents.
      for (const char* only : {"--signal", "--level", "--freq", "--rate"}) {
        if (seen.count(only) != 0) return Fail(std::string(only) + " does not go with --wav");
      }
    } else if (o.frequency >= o.rate / 2.0) {
      return Fail("--freq must be below half the sample rate");
    }
  }
  *options = o;
  return true;
}

std::string CommandLine::HelpText() {
  return "Usage: refhost --dll PATH [--wav FILE | --signal sine|silence|clip|demo] [options]\n"
         "\n"
         "Loads an effect library, feeds it stereo audio on a processing thread and prints\n"
         "its \"Peak [dB]\" and \"RMS [dB]\" items at regular intervals.\n"
         "\n"
         "  --dll PATH        the effect library (required)\n"
         "  --wav FILE        play a WAV file: PCM of 8, 16, 24 or 32 bits or floating point\n"
         "                    of 32 or 64 bits, mono (fed to both channels) or stereo, at its\n"
         "                    own sample rate\n"
         "  --signal KIND     play a built-in signal (the default is demo):\n"
         "                      sine     a sine wave at --level and --freq\n"
         "                      silence  digital silence\n"
         "                      clip     the sine, with 50 ms bursts 6 dB over full scale and\n"
         "                               cut off there every 500 ms\n"
         "                      demo     a 6-second stereo programme, repeated: tones at\n"
         "                               different levels on each channel, a quiet passage,\n"
         "                               clipping bursts, silence\n"
         "  --level DBFS      crest of the sine in dB below full scale (default -6)\n"
         "  --freq HZ         frequency of the sine (default 997)\n"
         "  --seconds S       how much audio to play (default: the whole file, or 6 s of a\n"
         "                    signal); a file shorter than its header says is played as far\n"
         "                    as it goes, with a warning\n"
         "  --rate HZ         sample rate of a signal (default 44100)\n"
         "  --block N         samples per block and channel (default 512)\n"
         "  --format F        pin sample format (default f64):\n"
         "                      f64, f32  floating point; full scale is 32768 in the 16-bit\n"
         "                                range and 2147483392 in the 32-bit range\n"
         "                      i32, i16  signed integers at their natural size (i32 reads\n"
         "                                right with --range 32, i16 with --range 16)\n"
         "                      u8        unsigned 8-bit, 128 on the zero line\n"
         "  --range 16|32     the sample range the host reports (default 16)\n"
         "  --fast            process as fast as possible (the default); the readings are\n"
         "                    still taken at every interval of audio time\n"
         "  --realtime        pace the blocks by the sample rate, as a host playing does\n"
         "  --interval MS     audio time between two readings (default 1000); readings\n"
         "                    are labelled in seconds, or all as h:mm:ss.cc when the audio\n"
         "                    runs to 1000 s or more\n"
         "  --screenshot FILE write the effect's window, caption and all, to FILE as PNG\n"
         "  --screenshot-at S when to take it, in seconds of audio (default: the end, just\n"
         "                    before the effect is stopped); a time past the end means the\n"
         "                    end. As fast as possible, the audio waits there until the\n"
         "                    window's timer has ticked once more, so that the picture\n"
         "                    shows the effect's refresh of that moment; in real time only\n"
         "                    a window that has not refreshed at all yet is waited for\n"
         "  --load-state FILE restore a saved session: hand the chunks in FILE to the effect\n"
         "                    (LoadState) once it is created, before it starts\n"
         "  --save-state FILE save the session: write the chunks the effect hands over\n"
         "                    (SaveState) to FILE once it has stopped; it may be the file\n"
         "                    just loaded\n"
         "  --help            show this text\n"
         "\n"
         "A state file holds the effect's chunks in their order, each as its byte count\n"
         "(32 bits, little-endian) followed by its bytes, and nothing else.\n"
         "\n"
         "Exit codes:\n"
         "  0  done\n"
         "  1  unexpected failure, or the effect crashed\n"
         "  2  bad options\n"
         "  3  the WAV file is missing, unreadable or of a format not listed above (a\n"
         "     FLAC, MP3, Ogg, AIFF, RF64 or W64 file is named as such: quelmar-analyze\n"
         "     measures those)\n"
         "  4  the library cannot be loaded or does not export LoadEffect, UnLoadEffect and\n"
         "     UJVORKDefProps\n"
         "  5  the library's LoadEffect returned no effect\n"
         "  6  the effect did not pass the audio through unchanged\n"
         "  7  a screenshot was asked for, but the effect has no window (GetWindow is null)\n"
         "  8  the screenshot could not be taken or written\n"
         "  9  the state file to load is missing, unreadable or malformed\n"
         "  10 the state file to save cannot be written\n";
}

}  // namespace refhost
