/*
 * Runs the analyzer as a separate process and hands back its exit status and what it printed.
 * RunAnalyzer forks, and the child points its standard streams at files in a temporary directory
 * and calls ExecAnalyzer. The parent reads those files only after waitpid, when the output is
 * complete.
 */
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace analyzertest {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramRun RunAnalyzer(const std::vector<std::string>& args) {
  TempDir dir;
  const std::string outPath = dir.Path("out");
  const std::string errPath = dir.Path("err");
  ProgramRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    ExecAnalyzer(args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A run ended by a signal has no exit status, so run.status keeps its initial value.
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  return run;
}

void ExecAnalyzer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUELMAR_ANALYZER};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  // Reached only if execv fails; _exit ends the child without running the test program's exit
  // handlers.
  _exit(127);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace analyzertest
