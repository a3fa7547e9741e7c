// The progress line: what it says, and that it shows on a terminal only.
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/ProgressBar.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestAudio.h"

namespace {

struct LineCase {
  double fraction;
  double elapsed;
  const char* line;
};

TEST(ProgressBar, SaysHowFarAndHowLongIsLeft) {
  const LineCase cases[] = {
      {0.0, 0.0, "[..........]   0%"},
      {0.5, 30.0, "[#####.....]  50%  0:30 left"},
      {0.25, 10.0, "[##........]  25%  0:30 left"},
      {0.9, 540.0, "[#########.]  90%  1:00 left"},
      {1.0, 75.0, "[##########] 100%  0:00 left"},
      {2.0, 1.0, "[##########] 100%  0:00 left"},
      // Too early to tell the pace: no time left yet.
      {0.005, 3.0, "[..........]   0%"},
      {0.5, 0.1, "[#####.....]  50%"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(c.line, analyzer::ProgressBar::Line(c.fraction, c.elapsed, 10))
        << c.fraction << " " << c.elapsed;
  }
}

// Standard error on a pseudo-terminal: the bar is drawn (and taken off again before the
// report) unless --quiet says not to.
std::string StandardErrorOnATerminal(const std::vector<std::string>& args) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // The report goes elsewhere: only standard error stays on the terminal.
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    analyzertest::ExecAnalyzer(args);
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  return text;
}

// A file that arrives slowly through a pipe, as from a network share: half of it, a
// pause, then the rest. The program waits for it long enough to draw the bar.
void FeedSlowly(const std::string& fifo, const std::string& source) {
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(fifo, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  out.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  out.write(bytes.data() + bytes.size() / 2,
            static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
}

TEST(ProgressBar, ShowsOnATerminalWhileAFileTakesLongAndNotWithQuiet) {
  analyzertest::TempDir dir;
  const std::string source = dir.Path("take.wav");
  analyzertest::WriteAudio(source, analyzertest::Sines(44100, 4.0, -6, -6),
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string fifo = dir.Path("slow.wav");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

  const auto run = [&](std::vector<std::string> args, bool terminal) {
    args.push_back(fifo);
    std::thread feeder(FeedSlowly, fifo, source);
    const std::string err =
        terminal ? StandardErrorOnATerminal(args) : analyzertest::RunAnalyzer(args).err;
    feeder.join();
    return err;
  };
  const std::string shown = run({}, true);
  // Part of the file is there while the rest is awaited: the bar stands part way.
  EXPECT_TRUE(std::regex_search(shown, std::regex("\r\\[#+\\.+\\] +[1-9][0-9]%"))) << shown;
  // It is taken off before the report and stays off.
  EXPECT_EQ(shown.size() - 4, shown.rfind("\r\033[K")) << shown;

  EXPECT_EQ("", run({"--quiet"}, true));
  EXPECT_EQ("", run({}, false));
}

}  // namespace
