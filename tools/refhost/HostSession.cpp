/*
 * Runs one effect on the host's behalf and answers the calls it makes back. A session is entered
 * in a process-wide map under its effect's pointer, and the static Callback uses that map to route
 * a call to Answer, which replies from the session's settings, chunks and item lists and then logs
 * the call. Process and the reconfigure notices exclude each other through gate_ and two flags.
 * mutex_ is not held while the effect's own code runs, since its callbacks lock it again.
 */
#include "refhost/HostSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace refhost {

namespace {

// The callback carries no context but the effect pointer, so the sessions are found
// by it. While LoadEffect runs the effect pointer is not known yet: the constructor's
// calls go to the session that is loading, and loads take turns.
std::mutex g_registryMutex;
// Does not own the sessions: LoadWith adds an entry once the loader has returned, and Forget
// removes it.
std::map<const abi::Effect*, HostSession*> g_sessions;
HostSession* g_loading = nullptr;
// Held for the whole loader call, so that g_loading names one session at a time.
std::mutex g_loadMutex;

// Bounds the copy of a record whose size the effect chooses (the chunk byte counts).
constexpr int32_t kMaxRecordedBytes = 1 << 20;

std::vector<uint8_t> Bytes(const void* data, size_t n) {
  if (data == nullptr) return {};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + n);
}

// For the two chunk operations value is the byte count itself. A count outside 1 to 1048576 gives
// 0, and Answer then neither stores nor returns a chunk. Operations without a known record are
// logged with no bytes.
size_t RecordSize(int32_t op, int32_t value) {
  switch (op) {
    case abi::kFormatNoticeA:
    case abi::kFormatNoticeB:
      return sizeof(abi::PinBuffer);
    case abi::kGetStreamInfo:
      return sizeof(abi::StreamInfo);
    case abi::kRegisterItem:
    case abi::kSetItemState:
      return sizeof(abi::ItemRecord);
    case abi::kSaveChunk:
    case abi::kLoadChunk:
      return value > 0 && value <= kMaxRecordedBytes ? static_cast<size_t>(value) : 0;
    default:
      return 0;
  }
}

}  // namespace

// The library is kept by reference and must outlive the session, whose destructor still asks it
// for UnLoadEffect.
HostSession::HostSession(const EffectLibrary& library, HostConfig config)
    : library_(library),
      blockLength_(config.blockLength),
      sampleRate_(config.sampleRate),
      sampleRange_(config.sampleRange) {}

HostSession::~HostSession() { Unload(); }

bool HostSession::Load(int32_t hostValue, void* parentWindow) {
  const abi::LoadEffectFn load = library_.loadEffect();
  if (load == nullptr) return false;
  return LoadWith(
      [&](abi::HostCallback hostCallback) { return load(hostCallback, hostValue, parentWindow); });
}

bool HostSession::LoadWith(const std::function<abi::Effect*(abi::HostCallback)>& loader) {
  Unload();
  std::lock_guard<std::mutex> turn(g_loadMutex);
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_loading = this;
  }
  // The registry lock is released here because callbacks from the effect's constructor need it to
  // find g_loading. effect_ is still empty, so Answer skips its check of the effect pointer.
  abi::Effect* effect = loader(&HostSession::Callback);
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Both changes happen under one lock, so a callback from another thread finds either g_loading
    // or the new entry.
    g_loading = nullptr;
    if (effect != nullptr) g_sessions[effect] = this;
  }
  effect_ = EffectInstance(effect);
  return effect != nullptr;
}

int32_t HostSession::Unload() {
  if (!loaded()) return 0;
  const abi::UnLoadEffectFn unload = library_.unLoadEffect();
  // The effect stays registered until this returns, so calls it makes while being destroyed still
  // reach this session.
  const int32_t result = unload != nullptr ? unload(effect_.get()) : 0;
  Forget();
  return result;
}

void HostSession::Forget() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_sessions.erase(effect_.get());
  effect_ = EffectInstance();
}

// Consulted only in the default case of Answer; an operation with its own case, such as
// kGetSampleRange, ignores the value set here.
void HostSession::SetAnswer(int32_t op, int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[op] = result;
}

std::vector<abi::ItemRecord> HostSession::items() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

std::string HostSession::ItemName(int32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const abi::ItemRecord& item : items_) {
    // The first record wins when an id was registered twice. The bound covers a name that fills
    // its array without a terminator.
    if (item.id == id) return std::string(item.name, strnlen(item.name, sizeof item.name));
  }
  return {};
}

int HostSession::ItemState(int32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = itemStates_.find(id);
  return it != itemStates_.end() ? it->second : -1;
}

void HostSession::SaveState() {
  {
    // The lock ends before the effect is called: each kSaveChunk callback takes mutex_ again, and
    // a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
  }
  effect_.SaveState();
}

void HostSession::LoadState() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rewound on each load, so the same chunks can be handed out repeatedly.
    loadCursor_ = 0;
  }
  effect_.LoadState();
}

std::vector<std::vector<uint8_t>> HostSession::chunks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_;
}

void HostSession::SetChunks(std::vector<std::vector<uint8_t>> chunks) {
  std::lock_guard<std::mutex> lock(mutex_);
  chunks_ = std::move(chunks);
  loadCursor_ = 0;
}

int32_t HostSession::Process(abi::PinBuffer** inputs, abi::PinBuffer** outputs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait(lock, [this] { return !reconfiguring_; });
    // Set under the same lock that found reconfiguring_ false, so BeginReconfigure cannot slip in
    // between. This is one flag and not a count, so one thread at a time should call Process.
    processing_ = true;
    processingThread_ = std::this_thread::get_id();
  }
  const int32_t result = effect_.Process(inputs, outputs);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    processing_ = false;
  }
  // Wakes a BeginReconfigure that is waiting for this call to end.
  gate_.notify_all();
  return result;
}

bool HostSession::reconfiguring() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reconfiguring_;
}

std::vector<std::string> HostSession::protocolErrors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

void HostSession::NoteError(std::string error) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(std::move(error));
}

void HostSession::BeginReconfigure() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (reconfiguring_) {
    errors_.push_back("BeginReconfigure while reconfiguring");
    // Notices do not nest: after a repeated begin, a single EndReconfigure opens the gate again.
    return;
  }
  // From inside Process the wait would never end; note it instead.
  if (processing_ && processingThread_ == std::this_thread::get_id()) {
    errors_.push_back("BeginReconfigure from inside Process");
  } else {
    gate_.wait(lock, [this] { return !processing_; });
  }
  // Set only after the wait, with the lock held again, so no Process call can start between the
  // test and the flag. It is also set after the error above, which lets the matching
  // EndReconfigure pair up.
  reconfiguring_ = true;
}

void HostSession::EndReconfigure() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reconfiguring_) errors_.push_back("EndReconfigure without BeginReconfigure");
    reconfiguring_ = false;
  }
  gate_.notify_all();
}

int32_t REFHOST_STDCALL HostSession::Callback(abi::Effect* effect, int32_t op, int32_t value,
                                              void* data) {
  HostSession* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto it = g_sessions.find(effect);
    // An unknown pointer is taken to belong to the effect being constructed. The lock is dropped
    // before Answer, which may block in BeginReconfigure and would otherwise hold up the callbacks
    // of other sessions.
    session = it != g_sessions.end() ? it->second : g_loading;
  }
  // A call for an effect no session knows has nobody to answer it.
  return session != nullptr ? session->Answer(effect, op, value, data) : 0;
}

int32_t HostSession::Answer(abi::Effect* effect, int32_t op, int32_t value, void* data) {
  if (loaded() && effect != effect_.get()) {
    char text[96];
    std::snprintf(text, sizeof text, "callback %d for effect %p, not %p", static_cast<int>(op),
                  static_cast<void*>(effect), static_cast<void*>(effect_.get()));
    NoteError(text);
  }
  HostCall call{
      effect, op, value, reinterpret_cast<uintptr_t>(data), {}, std::this_thread::get_id()};
  const size_t size = RecordSize(op, value);
  // The record as the effect handed it over, before we answer into it.
  call.bytes = Bytes(data, size);

  int32_t result = 0;
  switch (op) {
    case abi::kGetStreamParam:
      // With the default configuration, value 0 gives 512, value 1 gives 44100 and anything else
      // gives 0.
      result = value == 0 ? blockLength_.load() : value == 1 ? sampleRate_.load() : 0;
      break;
    case abi::kGetSampleRange:
      result = sampleRange_.load();
      break;
    case abi::kGetStreamInfo:
      if (data != nullptr) {
        const int32_t n = blockLength_.load();
        // Writes just the four bytes at offset 12 and leaves the rest of the effect's record as it
        // was; the result stays 0.
        std::memcpy(static_cast<uint8_t*>(data) + offsetof(abi::StreamInfo, blockLength), &n,
                    sizeof n);
      }
      break;
    case abi::kRegisterItem:
      if (data != nullptr) {
        abi::ItemRecord item;
        std::memcpy(&item, data, sizeof item);
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
      }
      break;
    case abi::kSetItemState:
      if (data != nullptr) {
        abi::ItemRecord item;
        std::memcpy(&item, data, sizeof item);
        std::lock_guard<std::mutex> lock(mutex_);
        itemStates_[item.id] = item.state;
      }
      break;
    case abi::kBeginReconfigure:
      BeginReconfigure();
      break;
    case abi::kEndReconfigure:
      EndReconfigure();
      break;
    case abi::kSaveChunk:
      if (data != nullptr && size > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back(call.bytes);
        result = value;
      }
      break;
    case abi::kLoadChunk:
      if (data != nullptr && size > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A chunk we do not have leaves the effect's current value in the buffer.
        if (loadCursor_ < chunks_.size()) {
          // The cursor moves one whole chunk per request, whatever the sizes. If the effect asks
          // for 8 bytes and the chunk has 4, it gets 4 with result 4, and the next request starts
          // on the next chunk.
          const std::vector<uint8_t>& chunk = chunks_[loadCursor_++];
          const size_t n = std::min(size, chunk.size());
          std::memcpy(data, chunk.data(), n);
          result = static_cast<int32_t>(n);
        }
      }
      break;
    default: {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = answers_.find(op);
      if (it != answers_.end()) result = it->second;
      break;
    }
  }
  // Moved into the log last, because the kSaveChunk case still copies call.bytes. A
  // BeginReconfigure is therefore logged only once its wait is over.
  calls_.Record(std::move(call));
  return result;
}

}  // namespace refhost
