// Process in the real DLL calls nothing outside it but the C runtime's pure memory and
// arithmetic functions: no heap, no lock, no wait, no kernel call, over 10,000 calls on
// every path. Every import of the DLL is counted (ImportCallCounter); that the counter
// sees anything at all is shown by Start, which allocates and starts a timer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audiopath/ImportCallCounter.h"
#include "support/EffectFixture.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;
using audiopath::ImportCallCounter;
using testsupport::StereoBlock;

constexpr int32_t kBlock = 256;
constexpr int kCalls = 10000;

// What Process may call: copying and filling (the levels' logarithm is the DLL's own).
const std::set<std::string> kPure = {"msvcrt.dll!memcpy", "msvcrt.dll!memmove",
                                     "msvcrt.dll!memset"};

// The calls a real-time thread must never make, wherever the DLL imports them.
const char* const kForbidden[][2] = {
    {"KERNEL32.dll", "HeapAlloc"},
    {"KERNEL32.dll", "HeapFree"},
    {"KERNEL32.dll", "HeapReAlloc"},
    {"KERNEL32.dll", "EnterCriticalSection"},
    {"KERNEL32.dll", "LeaveCriticalSection"},
    {"KERNEL32.dll", "TryEnterCriticalSection"},
    {"KERNEL32.dll", "WaitForSingleObject"},
    {"KERNEL32.dll", "WaitForSingleObjectEx"},
    {"KERNEL32.dll", "WaitForMultipleObjects"},
    {"KERNEL32.dll", "Sleep"},
    {"KERNEL32.dll", "SwitchToThread"},
    {"KERNEL32.dll", "SetEvent"},
    {"KERNEL32.dll", "ReleaseSemaphore"},
    {"KERNEL32.dll", "TlsGetValue"},
    {"msvcrt.dll", "malloc"},
    {"msvcrt.dll", "free"},
    {"msvcrt.dll", "calloc"},
    {"msvcrt.dll", "realloc"},
    {"msvcrt.dll", "_lock"},
    {"msvcrt.dll", "_unlock"},
};

// One block for each path through Process.
std::vector<std::unique_ptr<StereoBlock>> Scenarios() {
  struct Format {
    uint32_t flags;
    size_t width;
  };
  const Format formats[] = {{0x02, 8}, {0x20, 4}, {0x04, 4}, {0x08, 2}, {0x10, 1}};
  std::vector<std::unique_ptr<StereoBlock>> blocks;
  uint32_t seed = 1;
  auto add = [&](uint32_t flags, size_t width, int32_t count) -> StereoBlock& {
    blocks.push_back(std::make_unique<StereoBlock>(flags, width, count));
    StereoBlock& b = *blocks.back();
    for (int c = 0; c < 2; ++c) {
      const std::vector<uint8_t> bytes = testsupport::RandomBytes(b.input(c).size(), seed++);
      std::memcpy(b.input(c).data(), bytes.data(), bytes.size());
    }
    return b;
  };
  for (const Format& f : formats) {
    add(f.flags, f.width, kBlock);
    add(f.flags, f.width, 2 * kBlock + 3);
    StereoBlock& inPlace = add(f.flags, f.width, kBlock);
    for (int c = 0; c < 2; ++c) inPlace.outRecord(c).samples = inPlace.input(c).data();
    StereoBlock& noInput = add(f.flags, f.width, kBlock);
    noInput.inRecord(0).samples = nullptr;
    StereoBlock& noOutput = add(f.flags, f.width, kBlock);
    noOutput.outRecord(1).samples = nullptr;
  }
  // Not-a-number, infinity and full scale in doubles.
  for (double v : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(), 32768.0}) {
    StereoBlock& b = add(0x02, 8, kBlock);
    for (int c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < kBlock; ++i) std::memcpy(&b.input(c)[8 * i], &v, 8);
    }
  }
  add(0x100, 8, kBlock);  // no format bit
  return blocks;
}

std::string Listed(const std::map<std::string, long>& calls) {
  std::string text;
  for (const auto& [name, n] : calls) text += " " + name + "=" + std::to_string(n);
  return text.empty() ? " none" : text;
}

TEST(ProcessImports, ProcessCallsNothingButPureRuntimeFunctions) {
  refhost::HostSession session(testenv::Quelmar(),
                               refhost::HostConfig{kBlock, 44100, abi::kRange16});
  ASSERT_TRUE(session.Load());
  const refhost::EffectInstance& effect = session.effect();
  std::vector<std::unique_ptr<StereoBlock>> blocks = Scenarios();

  ImportCallCounter counter(testenv::Quelmar().module());
  ASSERT_GT(counter.hooked(), 0u);
  std::string imported;
  for (const auto& f : kForbidden) {
    if (counter.Imports(f[0], f[1])) imported += std::string(" ") + f[1];
  }
  std::printf("%zu imports hooked; of the forbidden ones the DLL imports:%s\n", counter.hooked(),
              imported.c_str());

  counter.Reset();
  effect.Start();
  const std::map<std::string, long> start = counter.Calls();
  std::printf("Start:%s\n", Listed(start).c_str());
  long heap = 0;
  for (const char* f : {"msvcrt.dll!malloc", "msvcrt.dll!calloc", "KERNEL32.dll!HeapAlloc"}) {
    const auto found = start.find(f);
    if (found != start.end()) heap += found->second;
  }
  EXPECT_GT(heap, 0) << "the counter saw no allocation in Start";
  EXPECT_EQ(start.count("USER32.dll!SetTimer"), 1u) << "the counter saw no timer in Start";

  counter.Reset();
  for (int i = 0; i < kCalls; ++i) {
    StereoBlock& b = *blocks[static_cast<size_t>(i) % blocks.size()];
    ASSERT_EQ(1, effect.Process(b.inputs(), b.outputs()));
  }
  const std::map<std::string, long> process = counter.Calls();
  std::printf("%d Process calls over %zu blocks:%s\n", kCalls, blocks.size(),
              Listed(process).c_str());
  for (const auto& [name, n] : process) {
    EXPECT_EQ(kPure.count(name), 1u) << "Process called " << name << " " << n << " times";
  }

  counter.Reset();
  effect.Stop();
  std::printf("Stop:%s\n", Listed(counter.Calls()).c_str());
  EXPECT_FALSE(counter.Calls().empty());
}

}  // namespace
