#pragma once
// The host's processing thread: reads blocks from an audio source, hands them to the
// effect's Process in the pin format, and checks that they come out unchanged. In real
// time it paces the blocks by the sample rate; otherwise it runs as fast as it can, up
// to the frame the main thread allows, so that the main thread can read the levels at
// exact points of the audio.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "refhost/AudioSource.h"
#include "refhost/HostSession.h"
#include "refhost/PinFormatter.h"

namespace refhost {

class BlockFeeder {
 public:
  struct Settings {
    int32_t blockLength = 512;
    int64_t totalFrames = 0;  // frames to feed; fewer if the source ends first
    bool realtime = true;
  };

  BlockFeeder(HostSession& session, AudioSource& source, PinFormatter formatter, Settings settings);
  ~BlockFeeder();  // cancels and joins
  BlockFeeder(const BlockFeeder&) = delete;
  BlockFeeder& operator=(const BlockFeeder&) = delete;

  void Start();
  // As fast as possible: feed blocks until at least frame frames have gone in. In
  // real time everything is allowed from the start.
  void AllowUntil(int64_t frame);
  // True once frame frames have gone in or the feeding has ended; waits at most timeout.
  bool WaitFor(int64_t frame, std::chrono::milliseconds timeout);
  void Cancel();
  void Join();

  bool finished() const noexcept { return finished_.load(); }
  int64_t framesFed() const noexcept { return framesFed_.load(); }
  int64_t blocksFed() const noexcept { return blocksFed_.load(); }
  // Blocks whose output differed from their input.
  int64_t mismatchedBlocks() const noexcept { return mismatches_.load(); }

 private:
  void Run();
  void FeedBlock(size_t frames);

  HostSession& session_;
  AudioSource& source_;
  PinFormatter formatter_;
  Settings settings_;

  std::vector<double> audio_[2];
  std::vector<uint8_t> input_[2];
  std::vector<uint8_t> output_[2];

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t allowed_ = 0;
  bool cancelled_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<int64_t> framesFed_{0};
  std::atomic<int64_t> blocksFed_{0};
  std::atomic<int64_t> mismatches_{0};
};

}  // namespace refhost
