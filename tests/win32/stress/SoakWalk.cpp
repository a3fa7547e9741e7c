/*
 * Drives two effect slots through weighted random host and user actions, and compares what each
 * effect saves with its limits and with the controls on its panel. Run draws a slot and a step
 * from the one generator; the step opens its slot if needed, calls Note and acts. Fail only
 * collects messages, and a non-empty failures_ ends the walk after the current step. A warm-up
 * before the walk sets kept_, the heap baseline that CheckAllClosed uses once both slots are
 * closed. Since all choices share rng_, an added, removed or reordered draw changes the walk that
 * every seed gives.
 */
#include "stress/SoakWalk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "support/WindowTestSupport.h"
#include "ui/toolkit/PrivateMessages.h"

namespace quelmar_test {

namespace {

// The saved state: eleven chunks of these sizes.
constexpr size_t kChunkBytes[11] = {32, 4, 4, 4, 4, 8, 4, 8, 8, 8, 8};

// The eleven chunks as values: chunk 0 holds the four levels as doubles (4 x 8 = 32 bytes), chunks
// 1 to 6 hold one value each, and chunks 7 to 10 hold one coefficient each.
struct Settings {
  double levels[4];  // max, alarm, warning, min
  int32_t meterType;
  int32_t view;
  int32_t maxStylePeak;
  int32_t maxStyleRms;
  double windowLength;
  int32_t clipMaxCount;
  double coefficients[4];  // peak rise, peak fall, RMS rise, RMS fall
};

// Copies the bytes out instead of casting the pointer, so neither alignment nor the vector's
// element type matters. There is no bounds check: the chunk must hold at least at + sizeof(T)
// bytes.
template <typename T>
T Read(const std::vector<uint8_t>& chunk, size_t at = 0) {
  T value;
  std::memcpy(&value, chunk.data() + at, sizeof value);
  return value;
}

// Needs eleven chunks of the sizes in kChunkBytes; CheckState tests both before it calls this. The
// fourth level, for example, is read from bytes 24 to 31 of chunk 0.
Settings Decode(const std::vector<std::vector<uint8_t>>& state) {
  Settings s;
  for (int i = 0; i < 4; ++i) s.levels[i] = Read<double>(state[0], 8 * static_cast<size_t>(i));
  s.meterType = Read<int32_t>(state[1]);
  s.view = Read<int32_t>(state[2]);
  s.maxStylePeak = Read<int32_t>(state[3]);
  s.maxStyleRms = Read<int32_t>(state[4]);
  s.windowLength = Read<double>(state[5]);
  s.clipMaxCount = Read<int32_t>(state[6]);
  for (int i = 0; i < 4; ++i) s.coefficients[i] = Read<double>(state[7 + static_cast<size_t>(i)]);
  return s;
}

// Through the system's C library, as the DLL formats its edits: the same rounding.
std::string Format(const char* format, double value) {
  // _snprintf writes no terminator when the text does not fit. Zeroing the buffer and offering it
  // one byte less keeps the last byte zero, so a long number is cut off but still ends.
  char text[64] = {};
  _snprintf(text, sizeof text - 1, format, value);
  return text;
}

// Half a step of the last digit an edit shows.
double HalfStep(const char* format) {
  // With "%.2f", 1.234 shows as 1.23, which is 0.004 off and within 0.005. A format not listed
  // here counts as one without decimals.
  return std::strcmp(format, "%.3f") == 0   ? 0.0005
         : std::strcmp(format, "%.2f") == 0 ? 0.005
         : std::strcmp(format, "%.1f") == 0 ? 0.05
                                            : 0.5;
}

// Typed into edits: numbers in and out of every range, and text that is no number. Only
// forms that every C library reads alike (no "inf", "nan" or hexadecimal).
const char* const kTyped[] = {"-20",  "0",     "5",     "-300", "60",    "0.5", "1.5",
                              "-0.5", "2",     "0.001", "100",  "250",   "-1",  "abc",
                              "",     "12abc", "1e3",   "-1e3", ".",     "-",   "0.0049",
                              "48",   "-196",  "3.7",   "99.9", "1e400", "-0"};

// The index wraps, so callers may pass a number beyond the list: 9 in a list of four gives entry
// 1. An empty list gives null, which also avoids a division by zero.
const PanelDriver::Control* Pick(const std::vector<const PanelDriver::Control*>& from, int index) {
  return from.empty() ? nullptr : from[static_cast<size_t>(index) % from.size()];
}

// Must stay in the order of the steps table in Run, since taken_ is counted by that table's index
// and printed with these names. Its length also sizes taken_.
const char* const kStepNames[] = {"open/close", "start/stop", "signal", "save",  "load",
                                  "combo",      "text click", "type",   "wheel", "ticks",
                                  "stray",      "items",      "timers", "check"};

}  // namespace

SoakWalk::SoakWalk(refhost::EffectLibrary& library, uint32_t seed)
    : library_(library),
      seed_(seed),
      rng_(seed),
      counter_(static_cast<HMODULE>(library.module())),
      taken_(sizeof kStepNames / sizeof kStepNames[0], 0) {
  // Created without WS_VISIBLE, so it stays hidden. Each effect gets it as the host window when it
  // is loaded, and StrayMessages uses it as a window that is foreign to the panel.
  host_ = CreateWindowExA(0, "STATIC", "soak host", WS_OVERLAPPEDWINDOW, 900, 700, 200, 120,
                          nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

SoakWalk::~SoakWalk() {
  // The effects go before the window they were loaded with. Close returns at once for a slot that
  // Run has already emptied.
  for (int k = 0; k < 2; ++k) Close(k);
  if (host_ != nullptr) DestroyWindow(host_);
}

// Called before the action, so that a crash report or a Fail during the action names it. Only the
// last 16 notes are kept, as the trail printed after a failure.
void SoakWalk::Note(const std::string& what) {
  doing_ = what;
  recent_.push_back("step " + std::to_string(step_) + ": " + what);
  if (recent_.size() > 16) recent_.pop_front();
}

// Records and returns; it does not stop the caller. Code that cannot go on after a failure has to
// return by itself.
void SoakWalk::Fail(const std::string& what) {
  failures_.push_back("step " + std::to_string(step_) + " (" + doing_ + "): " + what);
}

bool SoakWalk::Run(double seconds) {
  std::printf("soak: seed %u, %.0f s\n", seed_, seconds);
  std::fflush(stdout);
  // Without working hooks the counts compared at the end would mean nothing, so the walk refuses
  // to start. No effect is open yet, so nothing needs closing.
  if (!counter_.installed() || !counter_.hooked("CreateWindowExA") || !counter_.hooked("malloc")) {
    std::printf("soak: the DLL's imports could not be counted\n");
    return false;
  }
  using StepFn = void (SoakWalk::*)(int);
  struct Weighted {
    int weight;
    StepFn step;
  };
  // The weights add up to 75, so a step of weight 10 is taken in about 10 of 75 draws. A new step
  // needs its name at the same position in kStepNames.
  const Weighted steps[] = {
      {2, &SoakWalk::OpenOrClose},   {6, &SoakWalk::StartOrStop},   {4, &SoakWalk::ChangeSignal},
      {4, &SoakWalk::Save},          {8, &SoakWalk::Load},          {10, &SoakWalk::PickCombo},
      {8, &SoakWalk::ClickText},     {10, &SoakWalk::TypeIntoEdit}, {6, &SoakWalk::WheelOverEdit},
      {6, &SoakWalk::Ticks},         {2, &SoakWalk::StrayMessages}, {4, &SoakWalk::ReadItems},
      {3, &SoakWalk::WaitForTimers}, {2, &SoakWalk::CheckStep},
  };
  int total = 0;
  for (const Weighted& w : steps) total += w.weight;

  const ULONGLONG start = GetTickCount64();
  const ULONGLONG end = start + static_cast<ULONGLONG>(seconds * 1000.0);
  ULONGLONG nextReport = start + 60000;
  // One effect opened, run and closed first: what the DLL's runtime keeps for good on
  // first use is what every later moment with all effects closed may show.
  Note("warm-up");
  Open(0);
  if (slots_[0].session != nullptr) {
    Start(0);
    Stop(0);
  }
  Close(0);
  // Both slots are closed at this moment, as they are again when CheckAllClosed compares. Taken
  // while an effect was open, the baseline would include that effect's own memory.
  kept_ = counter_.live();
  Open(0);
  // The clock, not a step count, ends the walk, so the same seed can get further on a faster
  // machine.
  while (failures_.empty() && GetTickCount64() < end) {
    ++step_;
    const int k = Below(2);
    // The loop below takes off one weight after another until the rest falls inside a step's own.
    // A pick of 11 becomes 9 after the first weight (2) and 3 after the second (6); 3 is less than
    // 4, so index 2, ChangeSignal, is taken.
    int pick = Below(total);
    size_t which = 0;
    while (pick >= steps[which].weight) pick -= steps[which++].weight;
    ++taken_[which];
    (this->*steps[which].step)(k);
    // Skipped after a failure, so that the first cause is not followed by its consequences. Both
    // slots are looked at, since a step on one effect must not harm the other.
    if (failures_.empty()) {
      for (int j = 0; j < 2; ++j) CheckHealth(j);
    }
    // The full check makes the effect save its state, so it runs only on every 50th step, besides
    // the steps that call it themselves.
    if (failures_.empty() && step_ % 50 == 0) {
      for (int j = 0; j < 2; ++j) Check(j);
    }
    if (GetTickCount64() >= nextReport) {
      std::printf("soak: %lld steps after %llu s\n", static_cast<long long>(step_),
                  (GetTickCount64() - start) / 1000);
      std::fflush(stdout);
      nextReport += 60000;
    }
  }
  if (failures_.empty()) {
    Note("final check");
    for (int k = 0; k < 2; ++k) {
      if (slots_[k].session == nullptr) continue;
      // CheckState passes over a combo whose list is dropped down and an edit that has the focus.
      // Closing the lists and leaving the edit first brings those controls into this last
      // comparison.
      slots_[k].driver->CloseLists();
      slots_[k].driver->ClickBackground();  // leaves any edit, committing what it holds
      Check(k);
    }
  }
  Note("closing");
  // Runs after a failure too, so the processing threads are stopped in either case. The leak check
  // that follows needs both slots closed, and is left out after a failure.
  for (int k = 0; k < 2; ++k) Close(k);
  if (failures_.empty()) CheckAllClosed();

  const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
  std::printf("soak: seed %u, %lld steps in %.1f s (%.0f steps per minute)\n", seed_,
              static_cast<long long>(step_), elapsed, step_ * 60.0 / (elapsed > 0 ? elapsed : 1));
  std::ostringstream mix;
  for (size_t i = 0; i < taken_.size(); ++i) {
    mix << (i == 0 ? "" : ", ") << kStepNames[i] << " " << taken_[i];
  }
  std::printf("soak: steps taken: %s\n", mix.str().c_str());
  std::printf(
      "soak: %lld combo lists dropped down; the settings differed from the last "
      "look %lld times\n",
      static_cast<long long>(listsDropped_), static_cast<long long>(settingsChanged_));
  if (failures_.empty()) {
    std::printf("soak: passed\n");
    return true;
  }
  std::printf("soak: FAILED with seed %u at step %lld\n", seed_, static_cast<long long>(step_));
  for (const std::string& f : failures_) std::printf("  %s\n", f.c_str());
  std::printf("soak: the steps before it:\n");
  for (const std::string& r : recent_) std::printf("  %s\n", r.c_str());
  std::fflush(stdout);
  return false;
}

// ---- Effects and their lifetime ----

SoakWalk::Slot& SoakWalk::Ready(int k) {
  // Open can fail and leave the slot empty, so callers still have to test session, driver or
  // processing before use.
  if (slots_[k].session == nullptr) Open(k);
  return slots_[k];
}

// On success both session and driver are set, and the other methods rely on the two being present
// together. A failed load clears session again, so the slot counts as closed. Does nothing for a
// slot that is already open.
void SoakWalk::Open(int k) {
  Slot& s = slots_[k];
  if (s.session != nullptr) return;
  refhost::HostConfig config;
  config.blockLength = 512;
  config.sampleRate = 48000;
  s.session = std::make_unique<refhost::HostSession>(library_, config);
  if (!s.session->Load(0, host_)) {
    Fail("LoadEffect returned null");
    s.session.reset();
    return;
  }
  s.session->effect().RegisterItems();
  const HWND panel = static_cast<HWND>(s.session->effect().GetWindow());
  // Side by side, as a host might place two meters.
  SetWindowPos(panel, HWND_TOP, 10 + 330 * k, 10, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  // Lets the panel handle the messages waiting after it is placed and shown, before the driver
  // looks for its controls.
  PumpMessages();
  s.driver = std::make_unique<PanelDriver>(panel);
  const std::vector<std::string> missing = s.driver->Missing();
  if (!missing.empty()) Fail("the panel has no " + missing.front() + " where the layout puts it");
}

// The order matters. The processing thread uses the session, so it ends before Unload, and its
// object is destroyed before the session it refers to. The effect's own Stop is not called here,
// which is how the walk closes an effect that is still running.
void SoakWalk::Close(int k) {
  Slot& s = slots_[k];
  if (s.session == nullptr) return;
  if (s.processing != nullptr) s.processing->Stop();
  s.driver->CloseLists();
  s.driver.reset();
  s.session->Unload();
  s.processing.reset();
  s.session.reset();
  s.started = false;
  // The next effect in this slot begins without a last state, so its first save is not counted as
  // a change of settings.
  lastState_[k].clear();
  PumpMessages();
}

// Needs an open slot. The effect is started before the thread that feeds it, and full scale
// follows the session's sample range, so a new range must be set before this call.
void SoakWalk::Start(int k) {
  Slot& s = slots_[k];
  s.session->effect().Start();
  const double fullScale =
      s.session->sampleRange() == refhost::abi::kRange32 ? 2147483392.0 : 32768.0;
  s.processing = std::make_unique<ProcessingThread>(*s.session, fullScale, 2);
  s.processing->SetSignal(ProcessingThread::Signal::kSine, Uniform(-100.0, 0.0));
  // The thread gets a seed of its own instead of access to rng_, so its timing cannot disturb the
  // order of the walk's draws.
  s.processing->Start(rng_());
  s.started = true;
}

// Stops the thread first, so that it no longer feeds the effect when the effect's Stop is called
// and the mismatch count is final. The processing object stays until the next Start or Close, so
// CheckHealth can still read it.
void SoakWalk::Stop(int k) {
  Slot& s = slots_[k];
  if (s.processing != nullptr) {
    s.processing->Stop();
    if (s.processing->mismatches() != 0) Fail("Process altered the audio it passed through");
  }
  s.session->effect().Stop();
  s.started = false;
}

void SoakWalk::OpenOrClose(int k) {
  if (slots_[k].session == nullptr) {
    Note("open effect " + std::to_string(k));
    Open(k);
    return;
  }
  // Drawn even for an effect that is not running, where it has no influence. For a running one,
  // about 70 in 100 closes stop it first, and the rest unload it in mid-run.
  const bool stopFirst = Chance(70);
  Note(std::string("close effect ") + std::to_string(k) +
       (slots_[k].started ? (stopFirst ? " after Stop" : " while running") : ""));
  if (slots_[k].started && stopFirst) Stop(k);
  Close(k);
}

void SoakWalk::StartOrStop(int k) {
  Slot& s = Ready(k);
  if (s.session == nullptr) return;
  if (s.started) {
    Note("stop effect " + std::to_string(k));
    Stop(k);
    return;
  }
  if (Chance(30)) {
    // The host's stream may change while the effect is stopped.
    const int32_t rates[] = {22050, 44100, 48000, 96000};
    const int32_t blocks[] = {64, 256, 512, 1024, 4096};
    const int32_t rate = rates[Below(4)];
    const int32_t block = blocks[Below(5)];
    const int32_t range = Chance(50) ? refhost::abi::kRange32 : refhost::abi::kRange16;
    // Session and effect are told the same rate and block length, so both sides agree when
    // processing starts. The range goes to the session, where Start reads it to choose full scale.
    s.session->SetSampleRate(rate);
    s.session->SetBlockLength(block);
    s.session->SetSampleRange(range);
    s.session->effect().SetSampleRate(rate, 1);
    s.session->effect().SetBlockLength(block, 1);
    Note("start effect " + std::to_string(k) + " at " + std::to_string(rate) + " Hz, blocks of " +
         std::to_string(block) + (range == refhost::abi::kRange32 ? ", 32-bit" : ", 16-bit"));
  } else {
    Note("start effect " + std::to_string(k));
  }
  Start(k);
}

void SoakWalk::ChangeSignal(int k) {
  Slot& s = Ready(k);
  // Null until the first Start after opening. A stopped effect still has its processing object and
  // takes the new signal, but the next Start replaces that object and its signal.
  if (s.processing == nullptr) return;
  const auto signal = static_cast<ProcessingThread::Signal>(Below(4));
  const double level = Uniform(-140.0, 3.0);
  Note("signal " + std::to_string(static_cast<int>(signal)) + " at " + Format("%.1f", level) +
       " dB on effect " + std::to_string(k));
  s.processing->SetSignal(signal, level);
}

// ---- Saved states ----

void SoakWalk::Save(int k) {
  Slot& s = Ready(k);
  if (s.session == nullptr) return;
  Note("save effect " + std::to_string(k));
  s.session->SaveState();
  const State state = s.session->chunks();
  CheckState(k, state);
  // Both effects share this pool, so Load can give one effect the state of the other. Once 16
  // states are held, a new one replaces a random entry, which bounds the memory of a long walk.
  if (saved_.size() < 16) {
    saved_.push_back(state);
  } else {
    saved_[static_cast<size_t>(Below(16))] = state;
  }
}

SoakWalk::State SoakWalk::Damaged(const State& base) {
  State state = base;
  // The last two lie just outside the window length limits of 2.0 and 0.002 that CheckState
  // applies. The draws below use Below(11), so the length of this array and of the next must stay
  // 11.
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e308,
                            -1e308,
                            -0.0,
                            5e-324,
                            5.0,
                            -300.0,
                            2.0000001,
                            0.0019999};
  // Includes both sides of the integer limits: 0 and 101 are just outside the clip count's 1 to
  // 100, and 3 is a valid meter type but one too many for a view or a style.
  const int32_t ints[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 2, 3, 4, 100, 101, 1000};
  switch (Below(6)) {
    case 0:  // every byte random
      for (auto& chunk : state) {
        for (auto& b : chunk) b = static_cast<uint8_t>(rng_());
      }
      break;
    case 1:  // values at and beyond every edge
      for (size_t i = 0; i < state.size(); ++i) {
        auto& chunk = state[i];
        if (chunk.size() % 8 == 0 && i != 1) {
          for (size_t at = 0; at + 8 <= chunk.size(); at += 8) {
            if (Chance(60)) std::memcpy(chunk.data() + at, &doubles[Below(11)], 8);
          }
        } else if (chunk.size() == 4 && Chance(60)) {
          std::memcpy(chunk.data(), &ints[Below(11)], 4);
        }
      }
      break;
    case 2:  // fewer chunks than the effect reads
      state.resize(static_cast<size_t>(Below(11)));
      break;
    case 3:  // chunks shorter than their values
      for (auto& chunk : state) {
        // The new size is always smaller than the old: an 8-byte chunk keeps 0 to 7 bytes. The
        // chunk must not be empty, because Below divides by its argument.
        if (Chance(50)) chunk.resize(static_cast<size_t>(Below(static_cast<int>(chunk.size()))));
      }
      break;
    case 4:  // chunks longer than their values, and one too many
      for (auto& chunk : state) {
        if (Chance(50)) chunk.resize(chunk.size() + 1 + static_cast<size_t>(Below(8)), 0xAB);
      }
      state.push_back(std::vector<uint8_t>(16, 0x7F));
      break;
    default:  // nothing at all
      state.clear();
      break;
  }
  return state;
}

void SoakWalk::Load(int k) {
  Slot& s = Ready(k);
  if (s.session == nullptr) return;
  State state;
  std::string what;
  if (!saved_.empty() && Chance(40)) {
    state = saved_[static_cast<size_t>(Below(static_cast<int>(saved_.size())))];
    what = "a saved state";
  } else {
    // Saves afresh, so that the damage starts from what this effect holds now; the kinds that
    // change only some values leave the rest as they were.
    s.session->SaveState();
    state = Damaged(s.session->chunks());
    what = "a damaged state of " + std::to_string(state.size()) + " chunks";
  }
  Note("load " + what + " into effect " + std::to_string(k));
  s.session->SetChunks(state);
  s.session->LoadState();
  // Whatever was loaded, the state saved next must be complete and within limits, and the panel
  // must show it.
  Check(k);
}

// ---- The user at the panel ----

PanelDriver::Leave SoakWalk::RandomLeave() {
  // Gives 50, 25, 15 and 10 percent in this order; 80, for instance, is a click elsewhere. With
  // kStay the edit may keep the focus, and CheckState then leaves it out.
  const int r = Below(100);
  return r < 50   ? PanelDriver::Leave::kEnter
         : r < 75 ? PanelDriver::Leave::kClickBackground
         : r < 90 ? PanelDriver::Leave::kClickElsewhere
                  : PanelDriver::Leave::kStay;
}

std::string SoakWalk::RandomNumberText() {
  if (Chance(60)) return kTyped[Below(sizeof kTyped / sizeof kTyped[0])];
  // Dividing by 1, 10, 100 or 1000 makes small numbers common too: the last case stays within -0.4
  // to 0.4, where the coefficients and short window lengths lie.
  const double v = Uniform(-400.0, 400.0) / std::pow(10.0, Below(4));
  return Format(Chance(50) ? "%.0f" : "%.3f", v);
}

void SoakWalk::PickCombo(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  const PanelDriver::Control* combo = Pick(s.driver->Of(PanelDriver::Kind::kCombo), Below(4));
  if (combo == nullptr) return;
  const int items = static_cast<int>(SendMessageA(combo->hwnd, CB_GETCOUNT, 0, 0));
  // In 15 of 100 cases the index is -1, which names no item. The count can be 0, or negative if
  // the message fails, and Below must not be given either.
  const int index = Chance(15) ? -1 : Below(items > 0 ? items : 1);
  Note(std::string("pick item ") + std::to_string(index) + " of " + combo->name + " on effect " +
       std::to_string(k));
  if (s.driver->PickComboItem(*combo, index)) ++listsDropped_;
}

void SoakWalk::ClickText(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  // Mostly the lines that do something: readouts and row labels.
  const char* const active[] = {"clipReadout0", "clipReadout1", "peakReadout0", "peakReadout1",
                                "rmsReadout0",  "rmsReadout1",  "peakRowLabel", "rmsRowLabel"};
  const PanelDriver::Control* line = Chance(80)
                                         ? s.driver->Find(active[Below(8)])
                                         : Pick(s.driver->Of(PanelDriver::Kind::kText), Below(64));
  if (line == nullptr) return;
  Note(std::string("click ") + line->name + " on effect " + std::to_string(k));
  s.driver->Click(*line);
}

void SoakWalk::TypeIntoEdit(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  const PanelDriver::Control* edit = Pick(s.driver->Of(PanelDriver::Kind::kEdit), Below(10));
  if (edit == nullptr) return;
  const std::string text = RandomNumberText();
  const PanelDriver::Leave leave = RandomLeave();
  Note("type \"" + text + "\" into " + edit->name + " on effect " + std::to_string(k) + ", leave " +
       std::to_string(static_cast<int>(leave)));
  s.driver->TypeInto(*edit, text, leave);
}

void SoakWalk::WheelOverEdit(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  const PanelDriver::Control* edit = Pick(s.driver->Of(PanelDriver::Kind::kEdit), Below(10));
  if (edit == nullptr) return;
  const int notches = (Below(3) + 1) * (Chance(50) ? 1 : -1);
  const PanelDriver::Leave leave = RandomLeave();
  Note("wheel " + std::to_string(notches) + " over " + edit->name + " on effect " +
       std::to_string(k));
  s.driver->WheelOver(*edit, notches, leave);
}

// ---- Messages ----

void SoakWalk::Ticks(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  const WPARAM ids[] = {1, 10, 11, 50, 51, 2, 12, 52, 9999};
  const int n = 1 + Below(6);
  Note("deliver " + std::to_string(n) + " timer ticks to effect " + std::to_string(k));
  // A sent tick is handled before SendMessageA returns, while a posted one waits for PumpFor, so
  // sent ticks overtake posted ones and the order of handling varies.
  for (int i = 0; i < n; ++i) {
    const WPARAM id = ids[Below(9)];
    if (Chance(50)) {
      SendMessageA(s.driver->panel(), WM_TIMER, id, 0);
    } else {
      PostMessageA(s.driver->panel(), WM_TIMER, id, 0);
    }
  }
  if (Chance(30)) PostMessageA(s.driver->panel(), quelmar::MSG_BAR_REDRAWN, 0, 0);
  PumpFor(static_cast<DWORD>(Below(100)));
}

void SoakWalk::StrayMessages(int k) {
  Slot& s = Ready(k);
  if (s.driver == nullptr) return;
  // Notifications that name a window which is not one of this panel's controls.
  std::vector<HWND> strangers = {host_, nullptr};
  // The other slot's edits and text lines are genuine controls of the same kinds, only with
  // another parent, so testing the window's class alone would not tell them apart.
  const Slot& other = slots_[1 - k];
  if (other.driver != nullptr) {
    for (const auto* c : other.driver->Of(PanelDriver::Kind::kEdit)) strangers.push_back(c->hwnd);
    for (const auto* c : other.driver->Of(PanelDriver::Kind::kText)) strangers.push_back(c->hwnd);
  }
  const HWND stranger = strangers[static_cast<size_t>(Below(static_cast<int>(strangers.size())))];
  const LPARAM from = reinterpret_cast<LPARAM>(stranger);
  Note("stray notifications to effect " + std::to_string(k));
  const HWND panel = s.driver->panel();
  PostMessageA(panel, quelmar::MSG_TEXT_CLICKED, 0, from);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(VK_RETURN, quelmar::NOTIFY_EDIT_KEYDOWN), from);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(0, quelmar::NOTIFY_EDIT_FOCUS_LOST), from);
  // The high word carries the distance, as in WM_MOUSEWHEEL; 120 is one notch forward.
  SendMessageA(panel, quelmar::MSG_EDIT_WHEEL, static_cast<WPARAM>(120 << 16), from);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), from);
  // May hit any of 256 message numbers from the first private one, with a random wParam. Nothing
  // is checked in this step; CheckHealth after it and the later state checks show any harm.
  PostMessageA(panel, quelmar::kFirstPrivateMessage + static_cast<UINT>(Below(0x100)), rng_(),
               from);
  PumpMessages();
}

void SoakWalk::ReadItems(int k) {
  Slot& s = Ready(k);
  if (s.session == nullptr) return;
  Note("read the level items of effect " + std::to_string(k));
  for (int32_t id : {refhost::abi::kItemPeak, refhost::abi::kItemRms}) {
    const std::string text = s.session->effect().ItemText(id);
    double left = 0.0;
    double right = 0.0;
    // Catches text after the second number: sscanf then fills this too and returns 3 instead of 2.
    // "L: -300.0  R: -300.0" gives exactly 2.
    char rest = 0;
    if (std::sscanf(text.c_str(), "L: %lf  R: %lf%c", &left, &right, &rest) != 2 ||
        !std::isfinite(left) || !std::isfinite(right) || left < -300.0 || right < -300.0) {
      Fail("item " + std::to_string(id) + " reads \"" + text + "\"");
    }
    // A stopped effect must show the floor of -300 on both channels; a reading left over from
    // before the stop fails here.
    if (!s.started && (left != -300.0 || right != -300.0)) {
      Fail("item " + std::to_string(id) + " of a stopped effect reads \"" + text + "\"");
    }
  }
}

void SoakWalk::WaitForTimers(int k) {
  Ready(k);
  const DWORD ms = static_cast<DWORD>(50 + Below(450));
  Note("let the timers run for " + std::to_string(ms) + " ms");
  PumpFor(ms);
}

void SoakWalk::CheckStep(int k) {
  Ready(k);
  Note("check effect " + std::to_string(k));
  Check(k);
}

// ---- Checks ----

void SoakWalk::CheckHealth(int k) {
  // Does not open a closed slot, and asks for no save, so it is light enough to follow each step.
  // The mismatch count may be read while the processing thread is still running.
  const Slot& s = slots_[k];
  if (s.session == nullptr) return;
  const std::vector<std::string> errors = s.session->protocolErrors();
  if (!errors.empty()) Fail("host protocol: " + errors.front());
  if (s.processing != nullptr && s.processing->mismatches() != 0) {
    Fail("Process altered the audio it passed through");
  }
  if (!IsWindow(s.driver->panel())) Fail("the panel window is gone");
}

void SoakWalk::Check(int k) {
  Slot& s = slots_[k];
  if (s.session == nullptr) return;
  s.session->SaveState();
  CheckState(k, s.session->chunks());
}

// Works in stages, each relying on the one before: chunk count and sizes, then limits, then the
// panel. The first two return on failure, since later comparisons would read past a chunk or
// repeat the same fault.
void SoakWalk::CheckState(int k, const State& state) {
  Slot& s = slots_[k];
  if (state.size() != 11) {
    Fail("SaveState wrote " + std::to_string(state.size()) + " chunks");
    return;
  }
  for (size_t i = 0; i < 11; ++i) {
    if (state[i].size() != kChunkBytes[i]) {
      Fail("saved chunk " + std::to_string(i + 1) + " has " + std::to_string(state[i].size()) +
           " bytes");
      return;
    }
  }
  const Settings v = Decode(state);
  // Must come before the assignment below. The first look after opening has nothing to compare
  // with and is not counted.
  if (!lastState_[k].empty() && lastState_[k] != state) ++settingsChanged_;
  lastState_[k] = state;
  std::ostringstream bad;
  // Neighbouring levels may be equal: 0, -6, -6, -60 passes, while 0, -6, -5, -60 fails because
  // the warning lies above the alarm.
  const double* l = v.levels;
  // Written so that a NaN fails every test.
  if (!(l[3] >= -196.0 && l[2] >= l[3] && l[1] >= l[2] && l[0] >= l[1] && l[0] <= 48.0)) {
    bad << " levels " << l[0] << ", " << l[1] << ", " << l[2] << ", " << l[3] << ";";
  }
  if (v.meterType < 0 || v.meterType > 3) bad << " meter type " << v.meterType << ";";
  if (v.view < 0 || v.view > 2) bad << " view " << v.view << ";";
  if (v.maxStylePeak < 0 || v.maxStylePeak > 2) bad << " peak style " << v.maxStylePeak << ";";
  if (v.maxStyleRms < 0 || v.maxStyleRms > 2) bad << " RMS style " << v.maxStyleRms << ";";
  if (!(v.windowLength >= 0.002 && v.windowLength <= 2.0)) {
    bad << " window length " << v.windowLength << ";";
  }
  if (v.clipMaxCount < 1 || v.clipMaxCount > 100) bad << " clip count " << v.clipMaxCount << ";";
  for (double c : v.coefficients) {
    if (!(c >= 0.0 && c <= 1.0)) bad << " coefficient " << c << ";";
  }
  if (!bad.str().empty()) {
    Fail("settings out of their limits:" + bad.str());
    return;
  }

  // What the panel shows must be what is stored.
  PanelDriver& d = *s.driver;
  const struct {
    const char* combo;
    int32_t value;
  } combos[] = {{"typeCombo", v.meterType},
                {"viewCombo", v.view},
                {"maxPeakCombo", v.maxStylePeak},
                {"maxRmsCombo", v.maxStyleRms}};
  for (const auto& c : combos) {
    const PanelDriver::Control* combo = d.Find(c.combo);
    // While a list is dropped down, its selection can move before the choice is made, so it need
    // not match the setting yet.
    if (combo == nullptr || SendMessageA(combo->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0) continue;
    if (d.SelectedData(*combo) != c.value) {
      Fail(std::string(c.combo) + " shows item data " + std::to_string(d.SelectedData(*combo)) +
           ", the setting is " + std::to_string(c.value));
    }
  }
  const struct {
    const char* edit;
    double value;
    bool exact;  // measurement edits are always written back in their format
  } edits[] = {{"maxLevelEdit", l[0], false},
               {"alarmLevelEdit", l[1], false},
               {"warningLevelEdit", l[2], false},
               {"minLevelEdit", l[3], false},
               {"winLengthEdit", v.windowLength, true},
               {"clipCountEdit", static_cast<double>(v.clipMaxCount), true},
               {"peakRiseEdit", v.coefficients[0], true},
               {"peakFallEdit", v.coefficients[1], true},
               {"rmsRiseEdit", v.coefficients[2], true},
               {"rmsFallEdit", v.coefficients[3], true}};
  for (const auto& e : edits) {
    const PanelDriver::Control* edit = d.Find(e.edit);
    if (edit == nullptr || d.HasFocus(*edit)) continue;  // a value being typed
    const std::string text = d.Text(*edit);
    // An exact edit must match character for character: under "%.3f", 0.3 has to read "0.300". A
    // level edit may hold the number in another form, so its value is compared: under "%.1f",
    // "-6.0" for a level of -6.04 is 0.04 off and passes. The extra 1e-9 absorbs floating-point
    // error at exactly half a step.
    const bool shows = e.exact ? text == Format(edit->format, e.value)
                               : std::fabs(std::strtod(text.c_str(), nullptr) - e.value) <=
                                     HalfStep(edit->format) + 1e-9;
    if (!shows) {
      Fail(std::string(e.edit) + " shows \"" + text + "\", the setting is " +
           Format("%.6f", e.value));
    }
  }
}

void SoakWalk::CheckAllClosed() {
  const DllResourceCounter::Live live = counter_.live();
  // Handles must be down to none, but heap use must equal the warm-up's in both blocks and bytes,
  // so a single leaked block fails and so does a drop below the baseline.
  if (!live.noHandles() || live.heapBlocks != kept_.heapBlocks ||
      live.heapBytes != kept_.heapBytes) {
    Fail("with every effect closed the DLL still holds " + live.Describe() +
         "; after the "
         "warm-up it held " +
         kept_.Describe());
  }
  WNDCLASSA found = {};
  const auto module = static_cast<HINSTANCE>(library_.module());
  // Here success of the call is the failure: GetClassInfoA returns nonzero while the class is
  // still registered for the DLL's module.
  if (GetClassInfoA(module, "UJ_MYBASEWND_Quelmar", &found) ||
      GetClassInfoA(module, "UJ_TEXTLINEFX_Quelmare", &found)) {
    Fail("a window class of the DLL is still registered");
  }
  std::printf(
      "soak: DLL calls: CreateWindowExA %d, SetTimer %d, GdiplusStartup %d, "
      "GdipCreateFromHDC %d, malloc %d; left: %s\n",
      counter_.calls("CreateWindowExA"), counter_.calls("SetTimer"),
      counter_.calls("GdiplusStartup"), counter_.calls("GdipCreateFromHDC"),
      counter_.calls("malloc"), live.Describe().c_str());
}

}  // namespace quelmar_test
