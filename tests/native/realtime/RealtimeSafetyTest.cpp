// Process may run on a real-time thread: it allocates nothing, takes no lock and makes
// no system call. The first two are counted by this program's own allocator and lock
// functions (CallCounter); the third is enforced by the kernel: a child process runs
// Process under a seccomp filter that lets it do nothing but report and exit.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "realtime/CallCounter.h"
#include "realtime/ProcessScenarios.h"
#include "support/FakeHost.h"
#include "support/HostedEffect.h"

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#define QUELMAR_SECCOMP 1
#endif

namespace {

using quelmar_test::CallCounter;
using quelmar_test::FakeHost;
using quelmar_test::HostedEffect;
using quelmar_test::ProcessScenarios;

constexpr int32_t kBlock = 256;
constexpr int kCalls = 10000;

class RealtimeSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    host.makePanel = false;
    host.blockLength = kBlock;
    host.streamBlockLength = kBlock;
    // The fake host's record of calls must not grow while counting.
    host.calls.reserve(1000);
  }
  FakeHost host;
};

// The counters are worth something only if they see what they count.
struct Probe {
  const char* name;
  void (*action)();
  bool allocates;
  bool locks;
};

std::mutex probeMutex;
void* volatile probeSink = nullptr;

const Probe kProbes[] = {
    {"new and delete",
     [] {
       probeSink = new int(7);
       delete static_cast<int*>(probeSink);
     },
     true, false},
    {"malloc and free",
     [] {
       probeSink = std::malloc(24);
       std::free(probeSink);
     },
     true, false},
    {"a growing vector",
     [] {
       std::vector<int> v;
       for (int i = 0; i < 100; ++i) v.push_back(i);
     },
     true, false},
    {"std::mutex", [] { std::lock_guard<std::mutex> hold(probeMutex); }, false, true},
};

TEST_F(RealtimeSafety, CountersSeeAllocationsAndLocks) {
  for (const Probe& p : kProbes) {
    CallCounter::Arm();
    p.action();
    CallCounter::Disarm();
    const CallCounter::Counts n = CallCounter::counts();
    EXPECT_EQ(p.allocates, n.allocations > 0 && n.frees > 0) << p.name;
    EXPECT_EQ(p.locks, n.locks > 0 && n.unlocks > 0) << p.name;
  }
}

TEST_F(RealtimeSafety, StartAllocatesStopReleasesProcessNeither) {
  HostedEffect effect;
  ASSERT_TRUE(effect.loaded());
  ProcessScenarios scenarios(kBlock);

  CallCounter::Arm();
  effect.Start();
  CallCounter::Disarm();
  const CallCounter::Counts start = CallCounter::counts();
  // The conversion buffer; the detectors keep running sums, not their windows.
  EXPECT_GE(start.allocations, 1);

  CallCounter::Arm();
  const int failures = scenarios.RunBlocks(effect, kCalls);
  CallCounter::Disarm();
  const CallCounter::Counts process = CallCounter::counts();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(process.allocations, 0);
  EXPECT_EQ(process.frees, 0);
  EXPECT_EQ(process.locks, 0);
  EXPECT_EQ(process.unlocks, 0);

  // A new window length resizes the detectors between the host's notices; the blocks
  // after it still take nothing.
  effect.plugin().SetWindowLength(0.05);
  CallCounter::Arm();
  scenarios.RunBlocks(effect, kCalls);
  CallCounter::Disarm();
  const CallCounter::Counts resized = CallCounter::counts();
  EXPECT_EQ(resized.allocations + resized.frees + resized.locks + resized.unlocks, 0);

  CallCounter::Arm();
  effect.Stop();
  CallCounter::Disarm();
  const CallCounter::Counts stop = CallCounter::counts();
  EXPECT_GE(stop.frees, 1);
  std::printf(
      "Start: %lld allocations; %d Process calls over %zu scenarios: %lld allocations, "
      "%lld frees, %lld locks; Stop: %lld frees\n",
      static_cast<long long>(start.allocations), 2 * kCalls, scenarios.size(),
      static_cast<long long>(process.allocations + resized.allocations),
      static_cast<long long>(process.frees + resized.frees),
      static_cast<long long>(process.locks + resized.locks), static_cast<long long>(stop.frees));
}

#if QUELMAR_SECCOMP

// In the child under the filter: the number of the first system call it tried, or -1
// when it got to the end without one.
int reportFd = -1;

void ReportAndExit(int value, int code) {
  syscall(SYS_write, reportFd, &value, sizeof value);
  syscall(SYS_exit_group, code);
}

void OnForbiddenCall(int, siginfo_t* info, void*) { ReportAndExit(info->si_syscall, 1); }

// Everything but writing to the report pipe and ending the process traps, so that the
// handler can name the call.
bool LockDown(int fd) {
  struct sigaction trap {};
  trap.sa_sigaction = &OnForbiddenCall;
  trap.sa_flags = SA_SIGINFO;
  if (sigaction(SIGSYS, &trap, nullptr) != 0) return false;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
  };
  struct sock_fprog program {};
  program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
  program.filter = filter;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

struct Confined {
  bool ran;     // the child got as far as the locked-down part
  int syscall;  // the first system call it tried there, -1 for none
};

// Runs body in a child process under the filter.
template <typename Body>
Confined RunConfined(Body body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, 0};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    reportFd = pipeFds[1];
    if (!LockDown(reportFd)) syscall(SYS_exit_group, 2);
    body();
    ReportAndExit(-1, 0);
  }
  close(pipeFds[1]);
  int reported = -2;
  const bool got = read(pipeFds[0], &reported, sizeof reported) == sizeof reported;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {got && WIFEXITED(status), reported};
}

volatile long probeResult = 0;

TEST_F(RealtimeSafety, TheFilterCatchesASystemCall) {
  const Confined pid = RunConfined([] { probeResult = syscall(SYS_getpid); });
  EXPECT_TRUE(pid.ran);
  EXPECT_EQ(pid.syscall, SYS_getpid);
  // An allocation large enough to be mapped on its own.
  const Confined map = RunConfined([] { probeSink = std::malloc(64u << 20); });
  EXPECT_TRUE(map.ran);
  EXPECT_EQ(map.syscall, SYS_mmap);
  const Confined none = RunConfined([] { probeResult = probeResult + 1; });
  EXPECT_TRUE(none.ran);
  EXPECT_EQ(none.syscall, -1);
}

TEST_F(RealtimeSafety, ProcessMakesNoSystemCall) {
  HostedEffect effect;
  ASSERT_TRUE(effect.loaded());
  effect.Start();
  ProcessScenarios scenarios(kBlock);
  // The first block of a running effect is under the filter too: nothing is warmed up.
  const Confined result = RunConfined([&] { scenarios.RunBlocks(effect, kCalls); });
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.syscall, -1) << "Process made system call " << result.syscall;
  effect.Stop();
}

#endif  // QUELMAR_SECCOMP

}  // namespace
