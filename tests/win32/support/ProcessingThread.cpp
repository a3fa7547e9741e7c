/*
 * Generates two channels of test signal on a worker thread, passes each block through the session
 * and compares output with input byte by byte. Start and Stop frame the worker's life, and the
 * destructor stops it too. The owner steers it through the atomics stop_, signal_ and level_,
 * which the worker reads once per block, and follows it through the two counters, which keep
 * adding up over restarts.
 */
#include "support/ProcessingThread.h"

#include <windows.h>

#include <cmath>
#include <cstring>

namespace quelmar_test {

namespace {
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
}  // namespace

ProcessingThread::ProcessingThread(refhost::HostSession& session, double fullScale, int pauseMs)
    : session_(session), fullScale_(fullScale), pauseMs_(pauseMs) {}

ProcessingThread::~ProcessingThread() { Stop(); }

void ProcessingThread::Start(uint32_t seed) {
  // A second Start while the thread runs is ignored, its seed included.
  if (thread_.joinable()) return;
  stop_.store(false);
  // The length is read once and sizes the buffers for the whole run, so a new block length takes a
  // Stop and a new Start.
  const int32_t block = session_.blockLength();
  thread_ = std::thread([this, seed, block] { Run(seed, block); });
}

void ProcessingThread::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void ProcessingThread::SetSignal(Signal signal, double levelDb) {
  // The level goes first because Run loads the signal before the level: a block that sees the new
  // signal then has its level too.
  level_.store(levelDb);
  signal_.store(static_cast<int>(signal));
}

void ProcessingThread::Run(uint32_t seed, int32_t block) {
  const size_t n = block > 0 ? static_cast<size_t>(block) : 1;
  std::vector<double> in[2] = {std::vector<double>(n), std::vector<double>(n)};
  std::vector<double> out[2] = {std::vector<double>(n), std::vector<double>(n)};
  refhost::abi::PinBuffer inRecord[2];
  refhost::abi::PinBuffer outRecord[2];
  refhost::abi::PinBuffer* ins[2];
  refhost::abi::PinBuffer* outs[2];
  for (int c = 0; c < 2; ++c) {
    inRecord[c] = {in[c].data(), refhost::abi::kFormatFloat64, 0, {}, block, block};
    outRecord[c] = {out[c].data(), refhost::abi::kFormatFloat64, 0, {}, block, block};
    ins[c] = &inRecord[c];
    outs[c] = &outRecord[c];
  }
  uint32_t noise = seed | 1u;
  int64_t phase = 0;
  while (!stop_.load()) {
    const auto signal = static_cast<Signal>(signal_.load());
    // Decibels to a factor: -20 dB gives a tenth of full scale.
    const double amplitude = fullScale_ * std::pow(10.0, level_.load() / 20.0);
    for (size_t i = 0; i < n; ++i, ++phase) {
      double left = 0.0;
      switch (signal) {
        case Signal::kSilence:
          break;
        case Signal::kSine:
          left = amplitude * std::sin(kTwoPi * static_cast<double>(phase) / 64.0);
          break;
        case Signal::kClipping:
          // 32 samples up and 32 down, the same period of 64 samples as the sine.
          left = (phase / 32) % 2 == 0 ? fullScale_ : -fullScale_;
          break;
        case Signal::kNoise:
          noise = noise * 1664525u + 1013904223u;
          // noise >> 8 runs from 0 to 16777215, so the quotient lies from 0 to just under 2 and
          // the factor from -1 to just under 1.
          left = amplitude * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
          break;
      }
      in[0][i] = left;
      // The channels differ whenever the signal is not zero, so swapped channels count as a
      // mismatch.
      in[1][i] = -0.5 * left;
      // Filled with a marker so that output left unwritten does not pass for a copy of the input.
      out[0][i] = out[1][i] = 12345.0;
    }
    session_.Process(ins, outs);
    if (std::memcmp(in[0].data(), out[0].data(), n * sizeof(double)) != 0 ||
        std::memcmp(in[1].data(), out[1].data(), n * sizeof(double)) != 0) {
      ++mismatches_;
    }
    ++blocks_;
    if (pauseMs_ > 0) Sleep(static_cast<DWORD>(pauseMs_));
  }
}

}  // namespace quelmar_test
