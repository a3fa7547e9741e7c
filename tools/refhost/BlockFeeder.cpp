#include "refhost/BlockFeeder.h"

#include <algorithm>
#include <cstring>

namespace refhost {

namespace {
// Written into the outputs before each block, so that an output the effect leaves alone
// shows as a mismatch even when the input happens to be the same.
constexpr uint8_t kUnwritten = 0xA5;
}  // namespace

BlockFeeder::BlockFeeder(HostSession& session, AudioSource& source, PinFormatter formatter,
                         Settings settings)
    : session_(session), source_(source), formatter_(formatter), settings_(settings) {
  const size_t n = static_cast<size_t>(std::max<int32_t>(settings_.blockLength, 1));
  for (int c = 0; c < 2; ++c) {
    audio_[c].assign(n, 0.0);
    input_[c].assign(n * formatter_.bytesPerSample(), 0);
    output_[c].assign(n * formatter_.bytesPerSample(), 0);
  }
  if (settings_.realtime) allowed_ = settings_.totalFrames;
}

BlockFeeder::~BlockFeeder() {
  Cancel();
  Join();
}

void BlockFeeder::Start() { thread_ = std::thread(&BlockFeeder::Run, this); }

void BlockFeeder::AllowUntil(int64_t frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ = std::max(allowed_, frame);
  }
  changed_.notify_all();
}

bool BlockFeeder::WaitFor(int64_t frame, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return finished_.load() || framesFed_.load() >= frame; });
}

void BlockFeeder::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

void BlockFeeder::Join() {
  if (thread_.joinable()) thread_.join();
}

void BlockFeeder::Run() {
  const auto start = std::chrono::steady_clock::now();
  const double rate = source_.sampleRate();
  const size_t block = audio_[0].size();
  for (;;) {
    const int64_t left = settings_.totalFrames - framesFed_.load();
    if (left <= 0) break;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return cancelled_ || framesFed_.load() < allowed_; });
      if (cancelled_) break;
    }
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block)));
    const size_t got = source_.Read(audio_[0].data(), audio_[1].data(), want);
    if (got == 0) break;
    FeedBlock(got);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      framesFed_ += static_cast<int64_t>(got);
      ++blocksFed_;
    }
    changed_.notify_all();
    if (settings_.realtime) {
      std::this_thread::sleep_until(
          start +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(static_cast<double>(framesFed_.load()) / rate)));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void BlockFeeder::FeedBlock(size_t frames) {
  const size_t block = audio_[0].size();
  abi::PinBuffer in[2];
  abi::PinBuffer out[2];
  for (int c = 0; c < 2; ++c) {
    // The last block of a source is made up to a whole block with silence: the effect
    // measures a whole block whatever the count says.
    std::fill(audio_[c].begin() + static_cast<std::ptrdiff_t>(frames), audio_[c].end(), 0.0);
    formatter_.Write(audio_[c].data(), block, input_[c].data());
    std::fill(output_[c].begin(), output_[c].end(), kUnwritten);
    const int32_t n = static_cast<int32_t>(block);
    in[c] = abi::PinBuffer{input_[c].data(), formatter_.flags(), 0, {}, n, n};
    out[c] = abi::PinBuffer{output_[c].data(), formatter_.flags(), 0, {}, n, n};
  }
  abi::PinBuffer* inputs[2] = {&in[0], &in[1]};
  abi::PinBuffer* outputs[2] = {&out[0], &out[1]};
  session_.Process(inputs, outputs);
  if (input_[0] != output_[0] || input_[1] != output_[1]) ++mismatches_;
}

}  // namespace refhost
