// quelmar-analyze: the meter's measurement for audio files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analyzer/Analyzer.h"
#include "analyzer/CommandLine.h"
#include "analyzer/ExitStatus.h"

int main(int argc, char** argv) {
  // The program's own name, argv[0], is left out.
  const std::vector<std::string> args(argv + 1, argv + argc);
  analyzer::Options options;
  analyzer::CommandLine commandLine;
  if (!commandLine.Parse(args, &options)) {
    std::fprintf(stderr, "quelmar-analyze: %s\n", commandLine.error().c_str());
    return analyzer::kExitBadOptions;
  }
  if (options.help) {
    // Help that was asked for goes to standard output and succeeds; a parse error goes to standard
    // error.
    std::fputs(analyzer::CommandLine::HelpText().c_str(), stdout);
    return analyzer::kExitOk;
  }
  // The terminal test is on standard error, so redirecting standard output does not change it.
  analyzer::Analyzer program(options, stdout, stderr, isatty(STDERR_FILENO) != 0);
  return program.Run();
}
