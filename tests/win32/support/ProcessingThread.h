#pragma once
// The host's processing thread for one effect: calls Process through the host session
// (so never between the reconfigure notices) block after block, with a signal that the
// user-interface thread may change at any time, and checks that every block comes out
// as it went in. Started after the effect's Start and stopped before its Stop, as a
// host does.
//
// Threads: Start, Stop, SetSignal and the readings run on the thread that owns the
// object; the blocks are fed on a thread of its own.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "refhost/HostSession.h"

namespace quelmar_test {

class ProcessingThread {
 public:
  enum class Signal : int {
    kSilence,
    kSine,      // at the level of SetSignal
    kClipping,  // a square wave at full scale: runs of clipped samples
    kNoise,     // uniform, at the level of SetSignal
  };

  // fullScale is the sample value of 0 dBFS in the session's range; pauseMs the rest
  // between two blocks (0: as fast as possible).
  ProcessingThread(refhost::HostSession& session, double fullScale, int pauseMs);
  ~ProcessingThread();  // stops
  ProcessingThread(const ProcessingThread&) = delete;
  ProcessingThread& operator=(const ProcessingThread&) = delete;

  // Feeds blocks of the session's current block length until Stop.
  void Start(uint32_t seed);
  void Stop();
  bool running() const { return thread_.joinable(); }

  void SetSignal(Signal signal, double levelDb);

  int64_t blocks() const { return blocks_.load(); }
  // Blocks whose output differed from their input.
  int64_t mismatches() const { return mismatches_.load(); }

 private:
  void Run(uint32_t seed, int32_t block);

  refhost::HostSession& session_;
  double fullScale_;
  int pauseMs_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> signal_{static_cast<int>(Signal::kSine)};
  std::atomic<double> level_{-12.0};
  std::atomic<int64_t> blocks_{0};
  std::atomic<int64_t> mismatches_{0};
};

}  // namespace quelmar_test
