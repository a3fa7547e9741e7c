#pragma once
// The invariants the fuzzers hold the effect object to. A broken one prints what broke
// and aborts, so that libFuzzer keeps the input that broke it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/PlugIn.h"
#include "host/UJEffect.h"
#include "support/FakeHost.h"

namespace quelmar_fuzz {

class EffectChecks {
 public:
  static void Require(bool holds, const char* what) noexcept;

  // Window length 0.002 to 2 s, coefficients 0 to 1, clip run length 1 to 100; with a
  // panel, its zone levels ordered from the maximum down and within 48 to -196 dB.
  static void SettingsWithinLimits(const quelmar::PlugIn& effect,
                                   const quelmar_test::FakeHost& host, bool panel);

  // SaveState through the effect's table: eleven chunks of 32, 4, 4, 4, 4, 8, 4, 8, 8,
  // 8 and 8 bytes holding the settings as they stand (with a panel, its display
  // settings too). Returns the 92 bytes.
  static std::vector<uint8_t> SaveHoldsSettings(quelmar::UJEffect* effect,
                                                quelmar_test::FakeHost& host, bool panel);

  // Running: both detectors hold a window of the stored window length at the rate
  // they were started with. Stopped: no detector window and no conversion buffer.
  static void BuffersFollowRunning(const quelmar::PlugIn& effect, int32_t startedRate);

  // Among the host calls from index from on, BeginReconfigure and EndReconfigure
  // alternate, beginning with Begin and ending with End.
  static void ReconfigurePaired(const quelmar_test::FakeHost& host, size_t from);

  // The level items' texts read back as the levels, to their one decimal.
  static void ItemTextsShowLevels(quelmar::UJEffect* effect);
};

}  // namespace quelmar_fuzz
