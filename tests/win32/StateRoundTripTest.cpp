// Saved states through the real DLL: every state a user can reach on the panel, with
// real clicks and keys, saves, loads into a fresh effect and saves again as the same
// 92 bytes.
#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "refhost/HostSession.h"
#include "settings/SavedState.h"
#include "support/PanelDriver.h"
#include "support/TestEnvironment.h"
#include "support/WindowTestSupport.h"

namespace {

using quelmar::SavedState;
using quelmar_test::PanelDriver;
using Bytes = std::vector<uint8_t>;

Bytes Flatten(const std::vector<std::vector<uint8_t>>& chunks) {
  Bytes all;
  for (const auto& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

SavedState Decode(const Bytes& bytes) {
  std::array<uint8_t, SavedState::kTotalBytes> all = {};
  std::memcpy(all.data(), bytes.data(), std::min(bytes.size(), all.size()));
  return SavedState::FromBytes(all);
}

Bytes Encode(const SavedState& state) {
  const auto all = state.Bytes();
  return Bytes(all.begin(), all.end());
}

// One thing a user does on the panel: types a text into an edit and presses Enter, or
// picks a combo's item by its index.
struct Action {
  const char* control;
  const char* text;  // null for a combo
  int item;
};
Action Type(const char* edit, const char* text) { return {edit, text, 0}; }
Action Pick(const char* combo, int item) { return {combo, nullptr, item}; }

struct Case {
  const char* name;
  std::vector<Action> actions;
  // What the state must hold afterwards, from the defaults: the case reached it.
  std::function<void(SavedState&)> expect;
};

void Levels(SavedState& s, double max, double alarm, double warning, double min) {
  s.levels[0] = max;
  s.levels[1] = alarm;
  s.levels[2] = warning;
  s.levels[3] = min;
}

std::vector<Case> Cases() {
  // Down from the defaults the lowest level goes first, so that none is held by the
  // one below it.
  const std::vector<Action> down = {Type("minLevelEdit", "-60"), Type("warningLevelEdit", "-40"),
                                    Type("alarmLevelEdit", "-30"), Type("maxLevelEdit", "-20")};
  const auto withType = [](std::vector<Action> actions, int type) {
    actions.push_back(Pick("typeCombo", type));
    return actions;
  };
  const auto allCoefficients = [](const char* text) {
    return std::vector<Action>{Type("peakRiseEdit", text), Type("peakFallEdit", text),
                               Type("rmsRiseEdit", text), Type("rmsFallEdit", text)};
  };
  const auto setAll = [](double k) {
    return [k](SavedState& s) {
      s.peakRise = k;
      s.peakFall = k;
      s.rmsRise = k;
      s.rmsFall = k;
    };
  };
  return {
      {"the defaults", {}, [](SavedState&) {}},
      {"K-20", {Pick("typeCombo", 1)}, [](SavedState& s) { s.meterType = 1; }},
      {"K-14", {Pick("typeCombo", 2)}, [](SavedState& s) { s.meterType = 2; }},
      {"K-12", {Pick("typeCombo", 3)}, [](SavedState& s) { s.meterType = 3; }},
      {"K-14 and back to Custom", {Pick("typeCombo", 2), Pick("typeCombo", 0)}, [](SavedState&) {}},
      {"levels -20 -30 -40 -60", down,
       [](SavedState& s) { Levels(s, -20.0, -30.0, -40.0, -60.0); }},
      {"levels -20 -30 -40 -60 under K-20", withType(down, 1),
       [](SavedState& s) {
         Levels(s, -20.0, -30.0, -40.0, -60.0);
         s.meterType = 1;
       }},
      {"levels -20 -30 -40 -60 under K-12", withType(down, 3),
       [](SavedState& s) {
         Levels(s, -20.0, -30.0, -40.0, -60.0);
         s.meterType = 3;
       }},
      {"the extremes 48 and -196",
       {Type("maxLevelEdit", "48"), Type("minLevelEdit", "-196")},
       [](SavedState& s) { Levels(s, 48.0, -6.0, -12.0, -196.0); }},
      {"limited to the extremes",
       {Type("maxLevelEdit", "60"), Type("minLevelEdit", "-300")},
       [](SavedState& s) { Levels(s, 48.0, -6.0, -12.0, -196.0); }},
      {"all four at 48",
       {Type("maxLevelEdit", "48"), Type("alarmLevelEdit", "48"), Type("warningLevelEdit", "48"),
        Type("minLevelEdit", "48")},
       [](SavedState& s) { Levels(s, 48.0, 48.0, 48.0, 48.0); }},
      {"a level typed as -0",
       {Type("maxLevelEdit", "5"), Type("maxLevelEdit", "-0")},
       [](SavedState&) {}},
      {"view Peak", {Pick("viewCombo", 0)}, [](SavedState& s) { s.view = 0; }},
      {"view RMS", {Pick("viewCombo", 1)}, [](SavedState& s) { s.view = 1; }},
      {"peak maximum Hold", {Pick("maxPeakCombo", 1)}, [](SavedState& s) { s.maxStylePeak = 1; }},
      {"peak maximum Fall", {Pick("maxPeakCombo", 2)}, [](SavedState& s) { s.maxStylePeak = 2; }},
      {"RMS maximum Hold", {Pick("maxRmsCombo", 1)}, [](SavedState& s) { s.maxStyleRms = 1; }},
      {"RMS maximum Fall", {Pick("maxRmsCombo", 2)}, [](SavedState& s) { s.maxStyleRms = 2; }},
      {"window 0.002",
       {Type("winLengthEdit", "0.002")},
       [](SavedState& s) { s.windowLength = 0.002; }},
      {"window 2", {Type("winLengthEdit", "2")}, [](SavedState& s) { s.windowLength = 2.0; }},
      {"window 0.8563",
       {Type("winLengthEdit", "0.8563")},
       [](SavedState& s) { s.windowLength = 0.8563; }},
      {"coefficients 0", allCoefficients("0"), setAll(0.0)},
      {"coefficients 1", allCoefficients("1"), setAll(1.0)},
      {"coefficients 0.8563", allCoefficients("0.8563"), setAll(0.8563)},
      {"a coefficient typed as -0",
       {Type("peakRiseEdit", "0.5"), Type("peakRiseEdit", "-0")},
       [](SavedState&) {}},
      {"clip count 1", {Type("clipCountEdit", "1")}, [](SavedState& s) { s.clipMaxCount = 1; }},
      {"clip count 100",
       {Type("clipCountEdit", "100")},
       [](SavedState& s) { s.clipMaxCount = 100; }},
      {"clip count 3 again",
       {Type("clipCountEdit", "50"), Type("clipCountEdit", "3")},
       [](SavedState&) {}},
      {"a bit of everything",
       {Type("minLevelEdit", "-90"), Type("maxLevelEdit", "6"), Pick("typeCombo", 2),
        Pick("viewCombo", 1), Pick("maxPeakCombo", 2), Pick("maxRmsCombo", 1),
        Type("winLengthEdit", "0.125"), Type("clipCountEdit", "42"), Type("rmsFallEdit", "0.875")},
       [](SavedState& s) {
         Levels(s, 6.0, -6.0, -12.0, -90.0);
         s.meterType = 2;
         s.view = 1;
         s.maxStylePeak = 2;
         s.maxStyleRms = 1;
         s.windowLength = 0.125;
         s.clipMaxCount = 42;
         s.rmsFall = 0.875;
       }},
  };
}

// One effect of the real DLL with its panel shown and a user at it.
class ShownEffect {
 public:
  ShownEffect() : session_(testenv::Quelmar()) {}
  bool Open() {
    if (!session_.Load()) return false;
    const HWND panel = static_cast<HWND>(session_.effect().GetWindow());
    if (panel == nullptr) return false;
    quelmar_test::ShowAndActivate(panel);
    driver_ = std::make_unique<PanelDriver>(panel);
    return driver_->Missing().empty();
  }
  ~ShownEffect() {
    if (driver_ != nullptr) driver_->CloseLists();
    driver_.reset();
    session_.Unload();
    quelmar_test::PumpMessages();
  }
  ShownEffect(const ShownEffect&) = delete;
  ShownEffect& operator=(const ShownEffect&) = delete;

  [[nodiscard]] bool Do(const Action& action) {
    const PanelDriver::Control* control = driver_->Find(action.control);
    if (control == nullptr) return false;
    // A click elsewhere first: two clicks on one spot in a row would make a double
    // click, which does not give an edit the focus.
    driver_->ClickBackground();
    if (action.text == nullptr) return driver_->PickComboItem(*control, action.item);
    driver_->TypeInto(*control, action.text, PanelDriver::Leave::kStay);
    if (!quelmar_test::PumpUntil([&] { return driver_->Text(*control) == action.text; })) {
      ADD_FAILURE() << action.control << " shows \"" << driver_->Text(*control)
                    << "\" after typing \"" << action.text << "\"";
      return false;
    }
    quelmar_test::PressKey(VK_RETURN);
    return quelmar_test::PumpUntil([&] { return GetFocus() == driver_->panel(); });
  }

  // Clicks into every edit in turn and leaves the last by a click on the background,
  // typing nothing.
  void PassThroughEdits() {
    for (const PanelDriver::Control* edit : driver_->Of(PanelDriver::Kind::kEdit)) {
      if (!IsWindowEnabled(edit->hwnd)) continue;  // the zone levels under a K type
      driver_->Click(*edit);
      quelmar_test::PumpUntil([&] { return driver_->HasFocus(*edit); });
    }
    driver_->ClickBackground();
    quelmar_test::PumpUntil([&] { return GetFocus() == driver_->panel(); });
  }

  Bytes Save() {
    session_.SaveState();
    return Flatten(session_.chunks());
  }
  void Load(const Bytes& bytes) {
    std::vector<std::vector<uint8_t>> chunks;
    size_t at = 0;
    for (int c = 0; c < SavedState::kChunkCount; ++c) {
      const size_t n = static_cast<size_t>(SavedState::ChunkBytes(c));
      chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    session_.SetChunks(std::move(chunks));
    session_.LoadState();
  }

 private:
  refhost::HostSession session_;
  std::unique_ptr<PanelDriver> driver_;
};

TEST(StateRoundTrip, EveryStateAUserReachesLoadsBackIntoAFreshEffectByteForByte) {
  ASSERT_TRUE(testenv::Quelmar().isOpen());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes saved;
    {
      ShownEffect a;
      ASSERT_TRUE(a.Open());
      SavedState expected = Decode(a.Save());
      for (const Action& action : c.actions) {
        ASSERT_TRUE(a.Do(action)) << action.control;
      }
      // Passing through the fields afterwards must not change what is saved.
      a.PassThroughEdits();
      saved = a.Save();
      ASSERT_EQ(saved.size(), static_cast<size_t>(SavedState::kTotalBytes));
      c.expect(expected);
      ASSERT_EQ(saved, Encode(expected)) << "the actions did not reach the state";
    }
    ShownEffect b;
    ASSERT_TRUE(b.Open());
    b.Load(saved);
    EXPECT_EQ(b.Save(), saved);
    // And the fresh effect's panel shows it without changing it when the user passes by.
    b.PassThroughEdits();
    EXPECT_EQ(b.Save(), saved);
  }
}

}  // namespace
