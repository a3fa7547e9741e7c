/*
 * Turns the argument list into Options in one pass from left to right, stopping at the first bad
 * option. Each argument is either a file name or an option, whose value may be attached or be the
 * next argument; the value is converted, checked against its limits and stored. Rules that concern
 * several options together, such as two reports on standard output, are checked after the pass,
 * when everything has been seen.
 */
#include "analyzer/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "settings/SettingLimits.h"

namespace analyzer {

namespace {

using quelmar::SettingLimits;

// A whole argument as a finite number; nothing else may follow it.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on failure but does not clear it on success, so a range error left by an
  // earlier call would reject a good number.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // "0.5s" stops short of the end, "1e999" is out of range, and "inf" and "nan", which strtod
  // accepts, fall to isfinite.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Base 10 throughout: "010" is ten, and "0x10" is refused because parsing stops at the x. The
// value is left untouched on failure.
bool ParseInteger(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE) return false;
  *value = v;
  return true;
}

// A stream drops trailing zeros, so a limit reads "0.002" in a message where std::to_string would
// give "0.002000".
std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

// Returns false so that a caller can record the reason and leave in one statement.
bool CommandLine::Fail(std::string error) {
  error_ = std::move(error);
  return false;
}

// Starts from default options and no error, so one object can parse again. After a failure the
// options hold what was read before the bad one.
bool CommandLine::Parse(const std::vector<std::string>& args, Options* o) {
  *o = Options{};
  error_.clear();
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" and an empty argument count as file names, and so does everything after "--",
    // even when it starts with a dash.
    if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
      o->files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // "--name=value" and "--name value" alike; "-jN" and "-j N" alike.
    std::string value;
    bool hasValue = false;
    // The split is at the first "=", so "--json=a=b.json" names the file "a=b.json".
    const size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "-j") == 0) {
      value = arg.substr(2);
      arg = "-j";
      hasValue = true;
    }
    // Taking the next argument moves i on, so the loop does not see it again as a file. It may
    // start with a dash: "--json -" relies on that, and "--peak-rise -1" gets as far as the limit
    // check.
    const auto take = [&](std::string* out) {
      if (hasValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      o->help = true;
      continue;
    }
    if (arg == "--quiet" || arg == "-q" || arg == "--fail-on-clip") {
      if (hasValue) return Fail(arg + " takes no value");
      if (arg == "--fail-on-clip") {
        o->failOnClip = true;
      } else {
        o->quiet = true;
      }
      continue;
    }

    std::string text;
    if (!take(&text)) return Fail(arg + " needs a value");
    if (arg == "--window") {
      double v = 0.0;
      // The comparisons alone would let a NaN through, as both are false for it; ParseNumber has
      // already refused it.
      if (!ParseNumber(text, &v) || v < SettingLimits::kMinWindowLength ||
          v > SettingLimits::kMaxWindowLength) {
        return Fail("--window " + text + ": the window is " +
                    Number(SettingLimits::kMinWindowLength) + " to " +
                    Number(SettingLimits::kMaxWindowLength) + " seconds");
      }
      o->meter.windowSeconds = v;
    } else if (arg == "--peak-rise" || arg == "--peak-fall" || arg == "--rms-rise" ||
               arg == "--rms-fall") {
      double v = 0.0;
      if (!ParseNumber(text, &v) || v < SettingLimits::kMinCoefficient ||
          v > SettingLimits::kMaxCoefficient) {
        return Fail(arg + " " + text + ": a coefficient is " +
                    Number(SettingLimits::kMinCoefficient) + " to " +
                    Number(SettingLimits::kMaxCoefficient));
      }
      if (arg == "--peak-rise") o->meter.peakRise = v;
      if (arg == "--peak-fall") o->meter.peakFall = v;
      if (arg == "--rms-rise") o->meter.rmsRise = v;
      if (arg == "--rms-fall") o->meter.rmsFall = v;
    } else if (arg == "--clip-run") {
      long v = 0;
      if (!ParseInteger(text, &v) || v < SettingLimits::kMinClipCount ||
          v > SettingLimits::kMaxClipCount) {
        return Fail("--clip-run " + text + ": a clip is a run of " +
                    std::to_string(SettingLimits::kMinClipCount) + " to " +
                    std::to_string(SettingLimits::kMaxClipCount) + " samples");
      }
      o->meter.clipRun = static_cast<int32_t>(v);
    } else if (arg == "--range") {
      // Compared as text, so "032" and "16.0" are refused too.
      if (text != "16" && text != "32") return Fail("--range " + text + ": the range is 16 or 32");
      o->range = text == "32" ? 32 : 16;
    } else if (arg == "-j" || arg == "--jobs") {
      long v = 0;
      // 0 is refused here because Run takes a job count of 0 to mean one per core.
      if (!ParseInteger(text, &v) || v < 1 || v > 4096) {
        return Fail(arg + " " + text + ": the number of parallel files is 1 to 4096");
      }
      o->jobs = static_cast<int>(v);
    } else if (arg == "--state") {
      o->statePath = text;
    } else if (arg == "--json") {
      o->jsonPath = text;
    } else if (arg == "--csv") {
      o->csvPath = text;
    } else if (arg == "--plot") {
      o->plotPath = text;
    } else {
      return Fail("unknown option " + arg + " (see --help)");
    }
    // Run takes an empty path as an option not given, so without this check "--json=" would be
    // dropped silently.
    if (text.empty() &&
        (arg == "--state" || arg == "--json" || arg == "--csv" || arg == "--plot")) {
      return Fail(arg + " needs a file name");
    }
  }
  // Help needs no files and no consistent outputs, but a bad option anywhere among the arguments
  // has already failed.
  if (o->help) return true;
  if (o->jsonPath == "-" && o->csvPath == "-") {
    return Fail("--json - and --csv - cannot both write to standard output");
  }
  if (o->files.empty()) return Fail("no file to measure (see --help)");
  return true;
}

std::string CommandLine::HelpText() {
  // The limits, defaults and exit statuses are plain text here, not built from SettingLimits or
  // ExitStatus, so a change there must be repeated by hand.
  return R"(Usage: quelmar-analyze [OPTIONS] FILE...

Measures audio files with the meter's own measurement: the smoothed peak and RMS levels
the plug-in shows, the file's overall RMS and sample peak, and its clips.

Reads WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, W64, AIFF, FLAC, Ogg Vorbis, Opus and
MP3, mono or stereo (mono is measured as both channels). The file's full scale is the
range's full scale, 0 dBFS.

Meter settings (the plug-in's limits; by default the plug-in's own at the file's rate):
  --window SECONDS   window length, 0.002 to 2 (default 1024 samples)
  --peak-rise C      peak rise coefficient, 0 to 1 (default 0)
  --peak-fall C      peak fall coefficient, 0 to 1 (default: a 0.3 s time constant
                     at the default window)
  --rms-rise C       RMS rise coefficient, 0 to 1 (default as --peak-fall)
  --rms-fall C       RMS fall coefficient, 0 to 1 (default as --peak-fall)
  --clip-run N       a clip is a run of N samples, 1 to 100 (default 3), each at or
                     above the largest value of the range (32767 in the 16-bit range,
                     2147483392 in the 32-bit one), either polarity; a sample that is
                     not a number or infinite counts too
  --range 16|32      the host's sample range (default 16)
  --state FILE       the settings of a state the reference host saved (--save-state);
                     the options above take precedence over it

Reports (by default a table per file on standard output):
  --json FILE|-      a summary of every file as JSON
  --csv FILE|-       the smoothed levels after every completed window; with several
                     files a column "file" follows
  --plot FILE.png    the levels over time as a picture; with several files each gets
                     its number: FILE-1.png, FILE-2.png, ...
  -q, --quiet        no progress bar (there is none when standard error is no terminal)
  -j N, --jobs N     measure on N threads at once (default: one per core): several
                     files, and stretches of a long WAV, W64, RF64, AIFF or FLAC file;
                     reports keep the order of the files given
  --fail-on-clip     exit status 1 when any file has a clip
  -h, --help         this text

Exit status:
  0  every file measured (and without a clip, with --fail-on-clip)
  1  --fail-on-clip, and a file has a clip
  2  bad options: unknown, outside the plug-in's limits, or no file
  3  a file could not be read or decoded (the others were measured and reported);
     takes precedence over 1
  4  a report or plot could not be written, or the state file could not be read;
     takes precedence over 3 and 1
)";
}

}  // namespace analyzer
