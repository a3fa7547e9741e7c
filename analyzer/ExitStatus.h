#pragma once
// The analyzer's exit statuses, as --help lists them.

namespace analyzer {

enum ExitStatus : int {
  kExitOk = 0,
  kExitClip = 1,        // --fail-on-clip and a file has a clip
  kExitBadOptions = 2,  // an unknown option, a value outside the plug-in's limits, no file
  kExitUnreadable = 3,  // a file could not be read or decoded (the others were measured)
  kExitOutput = 4,      // a report, plot or state file could not be written or read
};

}  // namespace analyzer
