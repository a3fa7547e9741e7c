// What Start takes from the host's process follows the block, not the window: a host
// that reports an absurd sample rate, with the longest window, or a huge block length,
// does not make Start commit hundreds of megabytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "refhost/HostSession.h"
#include "support/MemorySnapshot.h"
#include "support/TestEnvironment.h"

namespace {

using quelmar_test::MemorySnapshot;

constexpr int64_t kMiB = 1024 * 1024;

// Loads the window length through the host's saved state, as a project would.
void LoadWindowLength(refhost::HostSession& session, double seconds) {
  session.SaveState();
  std::vector<std::vector<uint8_t>> chunks = session.chunks();
  ASSERT_EQ(chunks.size(), 11u);
  ASSERT_EQ(chunks[5].size(), sizeof seconds);
  std::memcpy(chunks[5].data(), &seconds, sizeof seconds);
  session.SetChunks(chunks);
  session.LoadState();
}

TEST(StartMemory, FollowsTheBlockWithAStatedBound) {
  struct Case {
    const char* name;
    int32_t sampleRate;
    int32_t blockLength;
    double windowSeconds;
    int64_t mostBytes;  // committed by Start, at most
  };
  const Case cases[] = {
      {"an ordinary host, the longest window", 48000, 1024, 2.0, kMiB},
      {"a host at 1e9 Hz, the longest window", 1000000000, 1024, 2.0, kMiB},
      {"a host at 1e9 Hz, the shortest window", 1000000000, 1024, 0.002, kMiB},
      // 2^20 samples is the longest block the conversion buffer is made for: 8 MiB.
      {"the longest block", 48000, 1 << 20, 2.0, 9 * kMiB},
      {"a block beyond it", 48000, (1 << 20) + 1, 2.0, kMiB},
      {"a block of 2^26 samples", 48000, 1 << 26, 2.0, kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refhost::HostSession session(
        testenv::Quelmar(),
        refhost::HostConfig{c.blockLength, c.sampleRate, refhost::abi::kRange16});
    ASSERT_TRUE(session.Load());
    ASSERT_NO_FATAL_FAILURE(LoadWindowLength(session, c.windowSeconds));
    const MemorySnapshot before = MemorySnapshot::Take();
    session.effect().Start();
    const MemorySnapshot started = MemorySnapshot::Take();
    session.effect().Stop();
    const int64_t grown = started.privateBytes - before.privateBytes;
    std::printf("%-40s Start committed %lld bytes\n", c.name, static_cast<long long>(grown));
    EXPECT_LT(grown, c.mostBytes);
  }
}

}  // namespace
