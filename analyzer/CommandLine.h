#pragma once
// The analyzer's options and their parsing. Every meter setting is checked against the
// plug-in's own limits (SettingLimits): a value outside them is an error, not clamped,
// so that a script never measures with a setting other than the one it wrote.
#include <string>
#include <vector>

#include "analyzer/Options.h"

namespace analyzer {

class CommandLine {
 public:
  // Fills options from the arguments after the program name. False on a bad option,
  // with error() saying which and why.
  bool Parse(const std::vector<std::string>& args, Options* options);
  const std::string& error() const noexcept { return error_; }

  static std::string HelpText();

 private:
  bool Fail(std::string error);

  std::string error_;
};

}  // namespace analyzer
