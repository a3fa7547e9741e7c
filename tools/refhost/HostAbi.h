#pragma once
// The binary interface between a host and an effect library, declared from the host's
// side and on its own: nothing here comes from the plug-in's headers, so that a slip in
// the plug-in's table or calling conventions shows up as a failure of the host.
//
// 32-bit x86 only. The effect object starts with a pointer to a table of 26 slots, then
// the host callback. Slot 0 is an MSVC scalar deleting destructor (thiscall: object in
// ECX, one flag word on the stack, callee pops it); slots 1 to 25 are stdcall with the
// object as their first argument.
#include <cstddef>
#include <cstdint>

#if !defined(__i386__)
#error "the reference host speaks the 32-bit x86 interface only"
#endif

#define REFHOST_STDCALL __attribute__((stdcall))
#define REFHOST_THISCALL __attribute__((thiscall))

namespace refhost::abi {

struct EffectTable;

// The first two words of every effect object; the rest belongs to the plug-in.
struct Effect {
  const EffectTable* table;
  int32_t(REFHOST_STDCALL* callback)(Effect* effect, int32_t op, int32_t value, void* data);
};
static_assert(sizeof(Effect) == 8 && offsetof(Effect, callback) == 4, "table, then callback");

using HostCallback = int32_t(REFHOST_STDCALL*)(Effect* effect, int32_t op, int32_t value,
                                               void* data);

// One pin's block: 20 bytes.
struct PinBuffer {
  void* samples;
  uint32_t format;
  uint8_t byte8;
  uint8_t pad[3];
  int32_t count;
  int32_t blockLength;
};
static_assert(sizeof(PinBuffer) == 20, "pin record");
static_assert(offsetof(PinBuffer, format) == 4 && offsetof(PinBuffer, byte8) == 8 &&
                  offsetof(PinBuffer, count) == 12 && offsetof(PinBuffer, blockLength) == 16,
              "pin record");

// Format flags of a PinBuffer.
constexpr uint32_t kFormatFloat64 = 0x02;
constexpr uint32_t kFormatFloat64Alt = 0x40;
constexpr uint32_t kFormatFloat32 = 0x20;
constexpr uint32_t kFormatInt32 = 0x04;
constexpr uint32_t kFormatInt16 = 0x08;
constexpr uint32_t kFormatUInt8 = 0x10;

// 60 bytes; the host fills blockLength only.
struct StreamInfo {
  uint8_t head[12];
  int32_t blockLength;
  uint8_t tail[44];
};
static_assert(sizeof(StreamInfo) == 60 && offsetof(StreamInfo, blockLength) == 12, "stream record");

// 300 bytes.
struct ItemRecord {
  char name[280];
  uint8_t flag;
  uint8_t state;
  uint8_t pad[2];
  int32_t kind;
  int32_t dataSize;
  int32_t id;
  uint8_t tail[4];
};
static_assert(sizeof(ItemRecord) == 300, "item record");
static_assert(offsetof(ItemRecord, flag) == 280 && offsetof(ItemRecord, state) == 281 &&
                  offsetof(ItemRecord, kind) == 284 && offsetof(ItemRecord, dataSize) == 288 &&
                  offsetof(ItemRecord, id) == 292,
              "item record");

// The operation codes an effect sends to its host.
enum HostOp : int32_t {
  kForwardA = 2,
  kForwardB = 3,
  kFormatNoticeA = 6,
  kFormatNoticeB = 7,
  kGetStreamInfo = 8,
  kGetStreamParam = 11,
  kSaveChunk = 13,
  kLoadChunk = 14,
  kGetSampleRange = 17,
  kRegisterItem = 27,
  kFormatNoticeEnd = 29,
  kSetItemState = 30,
  kSignalA = 129,
  kSignalB = 130,
  kBeginReconfigure = 131,
  kEndReconfigure = 132,
};

// GetSampleRange: 2 is the 32-bit range, 1 the 16-bit one.
constexpr int32_t kRange16 = 1;
constexpr int32_t kRange32 = 2;

// The items the meter registers.
constexpr int32_t kItemPinType = 0;
constexpr int32_t kItemPeak = 1;
constexpr int32_t kItemRms = 2;
// Bytes of the buffer the host hands GetItemData.
constexpr size_t kItemBufferBytes = 1024;

// GCC applies thiscall to a plain function pointer (object in ECX) but warns that the
// attribute is meant for members; the warning is silenced for slot 0 only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
using DestroyFn = void*(REFHOST_THISCALL*)(Effect* self, uint32_t flags);
#pragma GCC diagnostic pop

// The slots in order; the numbers are the slot indices.
struct EffectTable {
  /*  0 */ DestroyFn destroy;
  /*  1 */ void(REFHOST_STDCALL* getName)(Effect*, char* text);
  /*  2 */ void(REFHOST_STDCALL* start)(Effect*);
  /*  3 */ int32_t(REFHOST_STDCALL* process)(Effect*, PinBuffer** in, PinBuffer** out, int32_t);
  /*  4 */ void(REFHOST_STDCALL* stop)(Effect*);
  // A one-byte truth value: only AL is the result.
  /*  5 */ uint8_t(REFHOST_STDCALL* getPinName)(Effect*, int32_t pin, int32_t direction, char*);
  /*  6 */ int32_t(REFHOST_STDCALL* sendSignalA)(Effect*);
  /*  7 */ int32_t(REFHOST_STDCALL* sendSignalB)(Effect*);
  /*  8 */ int32_t(REFHOST_STDCALL* requestA)(Effect*, int32_t, int32_t);
  /*  9 */ int32_t(REFHOST_STDCALL* requestB)(Effect*, int32_t, int32_t);
  /* 10 */ void(REFHOST_STDCALL* onFormatNotice)(Effect*, int32_t flag, PinBuffer*, int32_t);
  /* 11 */ int32_t(REFHOST_STDCALL* getItemData)(Effect*, int32_t id, void* buffer);
  /* 12 */ int32_t(REFHOST_STDCALL* getPinFormat)(Effect*, int32_t pin, int32_t dir, PinBuffer*);
  /* 13 */ void*(REFHOST_STDCALL* getWindow)(Effect*);
  /* 14 */ int32_t(REFHOST_STDCALL* reserved14)(Effect*, int32_t);
  /* 15 */ int32_t(REFHOST_STDCALL* reserved15)(Effect*, int32_t, int32_t, int32_t, int32_t,
                                                int32_t, int32_t, int32_t);
  /* 16 */ int32_t(REFHOST_STDCALL* reserved16)(Effect*, int32_t, int32_t);
  /* 17 */ void(REFHOST_STDCALL* saveState)(Effect*);
  /* 18 */ void(REFHOST_STDCALL* loadState)(Effect*);
  /* 19 */ void(REFHOST_STDCALL* setSampleRate)(Effect*, int32_t rate, int32_t selector);
  /* 20 */ void(REFHOST_STDCALL* setBlockLength)(Effect*, int32_t length, int32_t selector);
  /* 21 */ void(REFHOST_STDCALL* reserved21)(Effect*, int32_t, int32_t, int32_t);
  /* 22 */ int32_t(REFHOST_STDCALL* onFormatRequest)(Effect*, int32_t, int32_t, PinBuffer*);
  /* 23 */ int32_t(REFHOST_STDCALL* reserved23)(Effect*, int32_t, int32_t, int32_t, int32_t,
                                                int32_t, int32_t, int32_t, int32_t, int32_t,
                                                int32_t, int32_t);
  /* 24 */ int32_t(REFHOST_STDCALL* reserved24)(Effect*, int32_t, int32_t, int32_t, int32_t);
  /* 25 */ void(REFHOST_STDCALL* registerItems)(Effect*);
};
static_assert(sizeof(EffectTable) == 26 * 4, "26 slots");

constexpr int kSlotCount = 26;

// Stack words each slot takes, the object included; slot 0 takes its object in ECX and
// one word on the stack.
constexpr int kSlotStackWords[kSlotCount] = {1, 2, 1, 4, 1, 4, 1, 1, 3, 3, 4,  3, 4,
                                             1, 2, 8, 3, 1, 1, 3, 3, 4, 4, 12, 5, 1};

// The library's exports, found by these undecorated names.
using LoadEffectFn = Effect*(REFHOST_STDCALL*)(HostCallback callback, int32_t hostValue,
                                               void* parentWindow);
using UnLoadEffectFn = int32_t(REFHOST_STDCALL*)(Effect* effect);
using DefPropsFn = void(REFHOST_STDCALL*)(char* name, int32_t* value, int32_t* record);

constexpr const char* kLoadEffectName = "LoadEffect";
constexpr const char* kUnLoadEffectName = "UnLoadEffect";
constexpr const char* kDefPropsName = "UJVORKDefProps";

}  // namespace refhost::abi
