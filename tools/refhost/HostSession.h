#pragma once
// The host's side of one effect object: creates it through the library, answers its
// callbacks, records every callback, and keeps what the effect registers and saves.
//
// Threads: the effect may call back from any thread; every answer and record is taken
// under the session's lock. Process is gated against the reconfigure notices: between
// BeginReconfigure and EndReconfigure no Process call starts, and BeginReconfigure
// waits for a Process call in progress to return.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "refhost/CallLog.h"
#include "refhost/EffectInstance.h"
#include "refhost/EffectLibrary.h"
#include "refhost/HostAbi.h"

namespace refhost {

// What the host tells the effect about its stream.
struct HostConfig {
  int32_t blockLength = 512;
  int32_t sampleRate = 44100;
  int32_t sampleRange = abi::kRange16;  // the answer to GetSampleRange
};

class HostSession {
 public:
  explicit HostSession(const EffectLibrary& library, HostConfig config = {});
  ~HostSession();  // unloads the effect if it is still there
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // LoadEffect with this session's callback; false when it returns null.
  bool Load(int32_t hostValue = 0, void* parentWindow = nullptr);
  // The same with another way of calling LoadEffect (the tests call it through a probe
  // that measures the stack); the effect the loader returns belongs to this session.
  bool LoadWith(const std::function<abi::Effect*(abi::HostCallback)>& loader);
  // UnLoadEffect; its result, or 0 when nothing is loaded.
  int32_t Unload();
  // The effect has been destroyed by other means (slot 0 called directly).
  void Forget();

  bool loaded() const noexcept { return effect_.get() != nullptr; }
  const EffectInstance& effect() const noexcept { return effect_; }
  abi::HostCallback callback() const noexcept { return &HostSession::Callback; }

  // Answers; they may change while the effect runs.
  void SetBlockLength(int32_t samples) noexcept { blockLength_.store(samples); }
  void SetSampleRate(int32_t hz) noexcept { sampleRate_.store(hz); }
  void SetSampleRange(int32_t answer) noexcept { sampleRange_.store(answer); }
  int32_t blockLength() const noexcept { return blockLength_.load(); }
  int32_t sampleRate() const noexcept { return sampleRate_.load(); }
  int32_t sampleRange() const noexcept { return sampleRange_.load(); }
  // The result of an operation that has no answer of its own (0 unless set here).
  void SetAnswer(int32_t op, int32_t result);

  CallLog& calls() noexcept { return calls_; }
  const CallLog& calls() const noexcept { return calls_; }

  // The records of RegisterItem, in order.
  std::vector<abi::ItemRecord> items() const;
  // The name the effect registered for an item id; empty when it registered none.
  std::string ItemName(int32_t id) const;
  // The state byte of the last SetItemState for the id; -1 when there was none.
  int ItemState(int32_t id) const;

  // Saved state: SaveState empties the store and has the effect fill it, chunk by
  // chunk; LoadState hands the chunks back in the same order.
  void SaveState();
  void LoadState();
  std::vector<std::vector<uint8_t>> chunks() const;
  void SetChunks(std::vector<std::vector<uint8_t>> chunks);

  // Process as the host's processing thread calls it: never between the reconfigure
  // notices.
  int32_t Process(abi::PinBuffer** inputs, abi::PinBuffer** outputs);
  bool reconfiguring() const;
  // Departures from the call protocol the host noticed (unpaired reconfigure notices,
  // a callback for a foreign effect); empty when the effect behaved.
  std::vector<std::string> protocolErrors() const;

 private:
  static int32_t REFHOST_STDCALL Callback(abi::Effect* effect, int32_t op, int32_t value,
                                          void* data);
  int32_t Answer(abi::Effect* effect, int32_t op, int32_t value, void* data);
  void BeginReconfigure();
  void EndReconfigure();
  void NoteError(std::string error);

  const EffectLibrary& library_;
  EffectInstance effect_;
  std::atomic<int32_t> blockLength_;
  std::atomic<int32_t> sampleRate_;
  std::atomic<int32_t> sampleRange_;
  CallLog calls_;

  mutable std::mutex mutex_;  // everything below
  std::condition_variable gate_;
  std::map<int32_t, int32_t> answers_;
  std::vector<abi::ItemRecord> items_;
  std::map<int32_t, int> itemStates_;
  std::vector<std::vector<uint8_t>> chunks_;
  size_t loadCursor_ = 0;
  bool reconfiguring_ = false;
  bool processing_ = false;
  std::thread::id processingThread_;
  std::vector<std::string> errors_;
};

}  // namespace refhost
