/*
 * Compares an effect's observable state with what its settings and the fake host's records say it
 * must be. The checks keep no state of their own: they read the plug-in's accessors, the host's
 * display, its saved chunks and its call log, and pass each verdict to Require. As Require does
 * not return on a failure, later lines can rely on what earlier ones established, such as a size
 * before a copy. Most checks only look, but SaveHoldsSettings and ItemTextsShowLevels call into
 * the effect, and the former also replaces the host's chunks.
 */
#include "EffectChecks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "measure/LevelDetector.h"
#include "settings/SavedState.h"

namespace quelmar_fuzz {

namespace {

using quelmar::SavedState;

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits match.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The level text "L: %.1f  R: %.1f" read back; false when it is not of that form.
bool ReadLevelPair(const char* text, double& left, double& right) {
  // Catches trailing text: with anything after the second number sscanf converts three items, not
  // two, and the text is refused.
  char tail = 0;
  return std::sscanf(text, "L: %lf  R: %lf%c", &left, &right, &tail) == 2;
}

}  // namespace

void EffectChecks::Require(bool holds, const char* what) noexcept {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void EffectChecks::SettingsWithinLimits(const quelmar::PlugIn& effect,
                                        const quelmar_test::FakeHost& host, bool panel) {
  const double w = effect.windowLength();
  // Written as what must hold, so that NaN, for which both comparisons are false, breaks it.
  Require(w >= 0.002 && w <= 2.0, "window length within 0.002 to 2 s");
  const double coefficients[] = {effect.peakRise(), effect.peakFall(), effect.rmsRise(),
                                 effect.rmsFall()};
  for (double k : coefficients) Require(k >= 0.0 && k <= 1.0, "coefficient within 0 to 1");
  const int32_t n = effect.clipMaxCount();
  Require(n >= 1 && n <= 100, "clip run length within 1 to 100");
  if (!panel) return;
  const double* levels = host.display.levels;
  // Only the two ends are compared with the limits; the ordering checked below carries them to the
  // two levels between.
  Require(levels[0] <= 48.0, "maximum level at most 48 dB");
  Require(levels[3] >= -196.0, "minimum level at least -196 dB");
  for (int i = 0; i < 3; ++i) {
    // NaN fails this comparison too.
    Require(levels[i] >= levels[i + 1], "zone levels ordered from the maximum down");
  }
}

std::vector<uint8_t> EffectChecks::SaveHoldsSettings(quelmar::UJEffect* effect,
                                                     quelmar_test::FakeHost& host, bool panel) {
  // Spelled out here rather than asked of SavedState, so that a changed chunk layout is noticed.
  // The sizes add up to 92.
  static const int32_t kSizes[SavedState::kChunkCount] = {32, 4, 4, 4, 4, 8, 4, 8, 8, 8, 8};
  // Drops earlier chunks and rewinds the load position, so that what is counted below comes from
  // this save alone. A caller with bytes to load must hand them to the host after this call.
  host.chunks.clear();
  host.loadCursor = 0;
  effect->table->SaveState(effect);
  Require(host.chunks.size() == SavedState::kChunkCount, "SaveState sends eleven chunks");
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    Require(static_cast<int32_t>(host.chunks[c].size()) == kSizes[c], "chunk of its size");
  }
  const std::vector<uint8_t> saved = host.SavedBytes();
  Require(saved.size() == 92, "the saved state is 92 bytes");

  std::array<uint8_t, SavedState::kTotalBytes> bytes{};
  std::memcpy(bytes.data(), saved.data(), bytes.size());
  const SavedState state = SavedState::FromBytes(bytes);
  const auto& plugin = *static_cast<const quelmar::PlugIn*>(effect);
  // Doubles are compared by bits, since a save must keep the exact value, down to the sign of a
  // zero.
  Require(SameBits(state.windowLength, plugin.windowLength()), "saved window length");
  Require(state.clipMaxCount == plugin.clipMaxCount(), "saved clip run length");
  Require(SameBits(state.peakRise, plugin.peakRise()), "saved peak rise");
  Require(SameBits(state.peakFall, plugin.peakFall()), "saved peak fall");
  Require(SameBits(state.rmsRise, plugin.rmsRise()), "saved RMS rise");
  Require(SameBits(state.rmsFall, plugin.rmsFall()), "saved RMS fall");
  if (panel) {
    for (int i = 0; i < 4; ++i) {
      Require(SameBits(state.levels[i], host.display.levels[i]), "saved zone level");
    }
    Require(state.meterType == host.display.meterType, "saved meter type");
    Require(state.view == host.display.view, "saved view");
    Require(state.maxStylePeak == host.display.maxStylePeak, "saved peak maximum style");
    Require(state.maxStyleRms == host.display.maxStyleRms, "saved RMS maximum style");
  }
  return saved;
}

// startedRate matters only while the effect runs; when it is stopped any value will do. The size
// of the conversion buffer is checked here only for the stopped case, where it must be 0.
void EffectChecks::BuffersFollowRunning(const quelmar::PlugIn& effect, int32_t startedRate) {
  Require(effect.refreshTimerOn() == effect.running(), "refresh timer on while running");
  for (int c = 0; c < 2; ++c) {
    const quelmar::LevelDetector& d = effect.detector(c);
    if (!effect.running()) {
      Require(!d.hasWindow(), "no detector window while stopped");
      continue;
    }
    // Compared with the rate at the last start, not the effect's present one, which SetSampleRate
    // may have changed since.
    Require(d.sampleRate() == startedRate, "detector keeps the rate it was started with");
    Require(d.hasWindow(), "a detector window while running");
    // Uses the window length as it stands now, so a change made while running must already have
    // resized the window.
    Require(d.length() == quelmar::LevelDetector::WindowSamples(startedRate, effect.windowLength()),
            "detector window of the stored window length");
    // fill equal to length is refused: a completed window must not be left standing as a partly
    // collected one.
    Require(d.fill() >= 0 && d.fill() < d.length(), "partly collected window inside it");
  }
  if (!effect.running()) Require(effect.conversionCapacity() == 0, "no buffer while stopped");
}

// One flag is enough because pairs may not nest: Begin, End, Begin, End passes, while Begin, Begin
// fails at the second call. No calls at all passes too.
void EffectChecks::ReconfigurePaired(const quelmar_test::FakeHost& host, size_t from) {
  bool open = false;
  for (size_t i = from; i < host.calls.size(); ++i) {
    const quelmar_test::Call& call = host.calls[i];
    // Calls marked as coming from the panel neither open nor close a pair here.
    if (call.fromPanel) continue;
    if (call.op == quelmar::kBeginReconfigure) {
      Require(!open, "BeginReconfigure while one is open");
      open = true;
    } else if (call.op == quelmar::kEndReconfigure) {
      Require(open, "EndReconfigure without its Begin");
      open = false;
    }
  }
  Require(!open, "BeginReconfigure left open");
}

void EffectChecks::ItemTextsShowLevels(quelmar::UJEffect* effect) {
  const auto& plugin = *static_cast<const quelmar::PlugIn*>(effect);
  for (int32_t id : {quelmar::kItemPeak, quelmar::kItemRms}) {
    char text[1024];
    // Filled with a non-zero byte, so that a terminator found below was written by GetItemData.
    // Finding one also keeps sscanf inside the buffer.
    std::memset(text, 'x', sizeof text);
    Require(effect->table->GetItemData(effect, id, text) == 0, "GetItemData answers 0");
    Require(std::memchr(text, '\0', sizeof text) != nullptr, "level text ends in the buffer");
    double left = 0.0;
    double right = 0.0;
    Require(ReadLevelPair(text, left, right), "level text reads L: ... R: ...");
    for (int c = 0; c < 2; ++c) {
      const double level =
          id == quelmar::kItemPeak ? plugin.levels().GetPeakDb(c) : plugin.levels().GetRmsDb(c);
      const double shown = c == 0 ? left : right;
      // Rounding to one decimal moves a value by at most 0.05: -12.34 shown as -12.3 is off by
      // 0.04. The small relative term allows for floating-point error at the exact half, about
      // 3e-7 at -300 dB.
      Require(std::fabs(shown - level) <= 0.05 + 1e-9 * std::fabs(level),
              "level text shows the level to one decimal");
    }
  }
}

}  // namespace quelmar_fuzz
