// Process under clang's RealtimeSanitizer: while a thread is marked real-time, the
// sanitizer's interceptors end the program with a report at the first allocation,
// lock or blocking call (sleep, file, socket) that thread makes. The effect's Process
// runs marked on every path the scenarios take; the controls show that a marked
// thread is caught, so that a clean run means something.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "realtime/ProcessScenarios.h"
#include "support/FakeHost.h"
#include "support/HostedEffect.h"

// The sanitizer's own entry points. Clang 19 ships the runtime but neither
// -fsanitize=realtime (which would insert these calls around a [[clang::nonblocking]]
// function) nor a header for them.
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace {

using quelmar_test::FakeHost;
using quelmar_test::HostedEffect;
using quelmar_test::ProcessScenarios;

// Runs body with this thread marked real-time.
template <typename Body>
void RunRealtime(Body&& body) {
  __rtsan_realtime_enter();
  body();
  __rtsan_realtime_exit();
}

// Host block lengths, sample ranges and window lengths. At 44100 Hz the shortest window
// is 88 samples: several complete inside one block of 256, and one per 88 single-sample
// blocks. The second window length is the one the panel switches to while running.
struct Case {
  const char* name;
  int32_t blockLength;
  int32_t sampleRange;  // 1: 16-bit, 2: 32-bit full scale
  double window;        // seconds
  double resizedWindow;
};

const Case kCases[] = {
    {"single samples", 1, 1, 0.002, 0.003},
    {"windows end mid-block", 256, 1, 0.002, 0.05},
    {"32-bit range, windows across blocks", 1000, 2, 0.05, 0.002},
    {"long blocks", 8192, 1, 0.023, 2.0},
};

TEST(RealtimeSanitizer, ProcessStaysRealtimeSafe) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.makePanel = false;
    host.blockLength = c.blockLength;
    host.streamBlockLength = c.blockLength;
    host.sampleRange = c.sampleRange;
    HostedEffect effect;
    ASSERT_TRUE(effect.loaded());
    effect.plugin().SetWindowLength(c.window);
    effect.Start();
    ProcessScenarios scenarios(c.blockLength);
    // Each scenario several times over, and enough samples to complete windows on the
    // single-sample blocks too.
    const int calls = static_cast<int>(scenarios.size()) * 20;

    int failures = -1;
    RunRealtime([&] { failures = scenarios.RunBlocks(effect, calls); });
    EXPECT_EQ(failures, 0);
    // The marked calls measured and counted: full windows and clipped runs.
    EXPECT_GT(effect.peakDb(0), -300.0);
    EXPECT_GT(effect.rmsDb(1), -300.0);
    EXPECT_GT(effect.clips(0), 0);

    // The panel's new window length, set on its own thread, resizes the detectors; the
    // blocks after it are just as clean.
    effect.plugin().SetWindowLength(c.resizedWindow);
    const int32_t clipsBefore = effect.clips(1);
    failures = -1;
    RunRealtime([&] { failures = scenarios.RunBlocks(effect, calls); });
    EXPECT_EQ(failures, 0);
    EXPECT_GT(effect.clips(1), clipsBefore);
    EXPECT_GT(effect.peakDb(1), -300.0);
    effect.Stop();
  }
}

// The controls: each runs in a child that must die with the sanitizer's report
// naming the call.
struct Probe {
  const char* name;
  void (*action)();
  const char* reported;  // the intercepted function the report names
};

std::mutex probeMutex;
void* volatile probeSink = nullptr;
void* const heapBlock = std::malloc(24);  // for the free probe, taken before any mark
volatile int probeResult = 0;

const Probe kProbes[] = {
    {"malloc", [] { probeSink = std::malloc(24); }, "malloc"},
    {"new", [] { probeSink = new int(7); }, "malloc"},
    {"free", [] { std::free(heapBlock); }, "free"},
    {"std::mutex", [] { std::lock_guard<std::mutex> hold(probeMutex); }, "pthread_mutex_lock"},
    {"sleep_for", [] { std::this_thread::sleep_for(std::chrono::microseconds(1)); }, "nanosleep"},
    {"open", [] { probeResult = open("/dev/null", O_RDONLY); }, "open"},
};

bool ExitedNonZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(RealtimeSanitizerDeathTest, CatchesAllocationLockAndBlockingCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    const std::string report = std::string(
                                   "Real-time violation: intercepted call to real-time "
                                   "unsafe function `") +
                               p.reported + "` in real-time context";
    EXPECT_EXIT(RunRealtime(p.action), ExitedNonZero, report);
  }
}

}  // namespace
