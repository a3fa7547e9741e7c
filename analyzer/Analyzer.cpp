/*
 * Measures the given files on a pool of worker threads while the calling thread writes the reports
 * in order. A worker either opens the next file, which gives a plan of stretches, or measures one
 * stretch; whoever stores a file's last stretch joins them, draws the plot and hands over the
 * report. One mutex guards the lists, counters and report slots the threads share, and is released
 * for decoding, measuring and drawing. The calling thread takes the reports slot by slot, shows
 * progress while the next one is missing, and derives the exit status at the end.
 */
#include "analyzer/Analyzer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/CsvWriter.h"
#include "analyzer/ExitStatus.h"
#include "analyzer/FileAnalysis.h"
#include "analyzer/JsonWriter.h"
#include "analyzer/LevelPlot.h"
#include "analyzer/ProgressBar.h"
#include "analyzer/StateFileReader.h"
#include "analyzer/StretchReport.h"
#include "analyzer/TableWriter.h"

namespace analyzer {

namespace {

using Clock = std::chrono::steady_clock;

// An output named on the command line: standard output for "-", else a file of its own.
class Output {
 public:
  Output() = default;
  ~Output() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Open(const std::string& path, std::FILE* standard, std::string* error) {
    if (path == "-") {
      file_ = standard;
      return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    owned_ = true;
    if (file_ == nullptr) *error = path + ": cannot be written: " + std::strerror(errno);
    return file_ != nullptr;
  }
  // False when anything written did not reach the file.
  bool Close() {
    // An output that was not asked for was never opened and counts as written.
    if (file_ == nullptr) return true;
    const bool ok = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  std::FILE* get() const noexcept { return file_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

// The plot of file index of count: the name given for one file, numbered for several.
std::string PlotPath(const std::string& path, size_t index, size_t count) {
  if (count == 1) return path;
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // With index 1 of 3, "out/a.png" becomes "out/a-2.png"; in "v1.2/plot" the last dot belongs to a
  // folder, so the number goes at the end: "v1.2/plot-2".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string number = "-" + std::to_string(index + 1);
  return hasExtension ? path.substr(0, dot) + number + path.substr(dot) : path + number;
}

}  // namespace

int Analyzer::Run() {
  const Options& o = options_;
  FileAnalysis::Setup setup;
  setup.range = o.range;
  setup.overrides = o.meter;
  setup.keepWindows = !o.csvPath.empty() || !o.plotPath.empty();
  // Read before the outputs are opened, since opening them with "w" empties what was there: a bad
  // state file leaves earlier reports as they were.
  if (!o.statePath.empty()) {
    quelmar::SavedState state;
    StateFileReader reader;
    if (!reader.Read(o.statePath, &state)) {
      std::fprintf(err_, "quelmar-analyze: %s\n", reader.error().c_str());
      return kExitOutput;
    }
    setup.state = state;
  }

  std::string error;
  Output json;
  Output csv;
  if ((!o.jsonPath.empty() && !json.Open(o.jsonPath, out_, &error)) ||
      (!o.csvPath.empty() && !csv.Open(o.csvPath, out_, &error))) {
    std::fprintf(err_, "quelmar-analyze: %s\n", error.c_str());
    return kExitOutput;
  }
  const bool table = o.jsonPath != "-" && o.csvPath != "-";
  std::optional<JsonWriter> jsonWriter;
  std::optional<CsvWriter> csvWriter;
  if (json.get() != nullptr) {
    jsonWriter.emplace(json.get());
    jsonWriter->Begin();
  }
  if (csv.get() != nullptr) {
    csvWriter.emplace(csv.get(), o.files.size() > 1);
    csvWriter->Header();
  }

  const size_t count = o.files.size();
  // hardware_concurrency may return 0 when it cannot tell; without a worker the writing loop below
  // would wait forever.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Even one file may keep every job busy with its stretches.
  const size_t jobs = o.jobs > 0 ? static_cast<size_t>(o.jobs) : cores;

  // Workers take a stretch of the earliest file opened that has one left, or else open
  // the next file; the reports wait here until their turn to be written.
  std::vector<std::unique_ptr<FileReport>> reports(count);
  std::vector<std::string> plotErrors(count);
  std::mutex mutex;
  std::condition_variable done;
  std::condition_variable more;  // stretches to take, or nothing left to open
  struct FileWork {
    FileAnalysis::Plan plan;
    std::vector<StretchReport> stretches;
    size_t taken = 0;
    size_t left = 0;
  };
  // Entry i is set only from the end of file i's opening until its last stretch is stored; active
  // lists just those entries.
  std::vector<std::unique_ptr<FileWork>> open(count);
  std::vector<size_t> active;  // the files opened with stretches still being measured
  size_t next = 0;
  int opening = 0;
  FileAnalysis::Progress progress;
  const FileAnalysis analysis(setup);
  // Must be called without the mutex, which it locks itself. The plot is drawn before that, so
  // drawing holds up no other worker, and the report and its plot error appear together.
  const auto finish = [&](size_t i, FileReport report) {
    auto owned = std::make_unique<FileReport>(std::move(report));
    std::string plotError;
    if (!o.plotPath.empty() && owned->ok()) {
      LevelPlot::Draw(*owned, PlotPath(o.plotPath, i, count), &plotError);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      reports[i] = std::move(owned);
      plotErrors[i] = std::move(plotError);
    }
    done.notify_all();
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      FileWork* w = nullptr;
      size_t i = 0;
      size_t untaken = 0;
      for (size_t f : active) {
        const size_t left = open[f]->stretches.size() - open[f]->taken;
        if (left > 0 && w == nullptr) {
          i = f;
          w = open[f].get();
        }
        untaken += left;
      }
      // The next file is opened while there is still work for every job, so that no job
      // waits for an opening once the stretches run out.
      const bool openFirst = next < count && untaken < jobs;
      if (w != nullptr && !openFirst) {
        // Counting up under the lock gives each stretch to one worker. w stays valid while
        // unlocked, because its entry is moved out only once left reaches 0, and this stretch
        // still counts in left.
        const size_t k = w->taken++;
        lock.unlock();
        StretchReport stretch = analysis.MeasureStretch(w->plan, k, &progress);
        lock.lock();
        w->stretches[k] = std::move(stretch);
        if (--w->left > 0) continue;
        active.erase(std::find(active.begin(), active.end(), i));
        std::unique_ptr<FileWork> whole = std::move(open[i]);
        lock.unlock();
        finish(i, analysis.Join(std::move(whole->plan), std::move(whole->stretches), &progress));
        lock.lock();
        continue;
      }
      if (next < count) {
        i = next++;
        ++opening;
        lock.unlock();
        auto opened = std::make_unique<FileWork>();
        opened->plan = analysis.Open(o.files[i], &progress);
        const bool ok = opened->plan.report.ok();
        if (!ok) finish(i, std::move(opened->plan.report));
        lock.lock();
        --opening;
        if (ok) {
          opened->stretches.resize(opened->plan.starts.size());
          // The plan of a readable file has at least the start 0, so left begins at 1 or more and
          // some worker brings it to 0 and joins.
          opened->left = opened->stretches.size();
          open[i] = std::move(opened);
          active.push_back(i);
        }
        // Wakes the idle workers both for new stretches and, after the last opening, to find that
        // they can return.
        more.notify_all();
        continue;
      }
      // A file being opened may still bring stretches.
      if (opening == 0) return;
      // No condition is passed: the loop looks at everything again after any wake-up.
      more.wait(lock);
    }
  };
  std::vector<std::thread> workers;
  for (size_t j = 0; j < jobs; ++j) workers.emplace_back(work);

  ProgressBar bar(err_, errIsTerminal_ && !o.quiet);
  const auto start = Clock::now();
  bool unreadable = false;
  bool outputFailed = false;
  bool clipped = false;
  for (size_t written = 0; written < count;) {
    std::unique_ptr<FileReport> report;
    std::string plotError;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Times out after 100 ms so that the bar moves while a long file holds up the next report.
      done.wait_for(lock, std::chrono::milliseconds(100),
                    [&] { return reports[written] != nullptr; });
      if (reports[written] != nullptr) {
        report = std::move(reports[written]);
        plotError = std::move(plotErrors[written]);
      }
    }
    if (report == nullptr) {
      // The frames of the files not opened yet are guessed from those opened.
      const int32_t opened = progress.filesOpened.load();
      const double known = static_cast<double>(progress.framesOpened.load());
      // With 2 of 6 files opened and 1000 frames in them, the other 4 are taken at 500 each, for a
      // total of 3000.
      const double total =
          opened > 0
              ? known + known / opened * static_cast<double>(count - static_cast<size_t>(opened))
              : 0.0;
      bar.Show(total > 0.0 ? static_cast<double>(progress.framesDone.load()) / total : 0.0,
               Clock::now() - start);
      continue;
    }
    bar.Clear();
    if (!report->ok()) {
      unreadable = true;
      std::fprintf(err_, "quelmar-analyze: %s: %s\n", report->path.c_str(), report->error.c_str());
    } else {
      for (const ChannelReport& ch : report->channel) clipped = clipped || ch.clips > 0;
    }
    if (!plotError.empty()) {
      outputFailed = true;
      std::fprintf(err_, "quelmar-analyze: %s\n", plotError.c_str());
    }
    if (table) TableWriter::Write(out_, *report);
    if (jsonWriter) jsonWriter->Add(*report);
    if (csvWriter) csvWriter->Add(*report);
    std::fflush(out_);
    ++written;
  }
  for (std::thread& t : workers) t.join();
  bar.Clear();

  if (jsonWriter) jsonWriter->End();
  if (!json.Close() || !csv.Close()) {
    std::fprintf(err_, "quelmar-analyze: a report could not be written whole\n");
    outputFailed = true;
  }
  // The order sets the precedence: an output failure hides an unreadable file, and that hides a
  // clip.
  if (outputFailed) return kExitOutput;
  if (unreadable) return kExitUnreadable;
  if (o.failOnClip && clipped) return kExitClip;
  return kExitOk;
}

}  // namespace analyzer
