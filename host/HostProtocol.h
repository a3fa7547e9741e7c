#pragma once
// The host's side of the boundary as this plug-in sees it: the callback, its operation
// codes and the records that cross to the host. On the 32-bit host every layout below
// is fixed; the static_asserts hold us to it.
#include <cstddef>
#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
#define UJ_STDCALL __attribute__((stdcall))
// GCC applies thiscall to a plain function taking the object first, as slot 0 needs,
// but warns that the attribute is meant for members; the warning is silenced only
// where slot 0 is declared or defined.
#define UJ_THISCALL __attribute__((thiscall))
#define UJ_THISCALL_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wattributes\"")
#define UJ_THISCALL_END _Pragma("GCC diagnostic pop")
#define UJ_HOST_ABI 1
#else
// Native builds exercise the same code with the platform's one convention.
#define UJ_STDCALL
#define UJ_THISCALL
#define UJ_THISCALL_BEGIN
#define UJ_THISCALL_END
#define UJ_HOST_ABI 0
#endif

namespace quelmar {

struct UJEffect;

// Callee-pops: effect object, operation code, 32-bit argument, data pointer.
using HostCallback = int32_t(UJ_STDCALL*)(UJEffect* effect, int32_t op, int32_t value, void* data);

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

// GetStreamParam's argument.
constexpr int32_t kStreamBlockLength = 0;
constexpr int32_t kStreamSampleRate = 1;
// GetSampleRange's answer for 32-bit samples; any other answer means 16-bit.
constexpr int32_t kSampleRange32 = 2;

// 60 bytes; only the block length is ours to read.
struct StreamInfo {
  int32_t head[3];
  int32_t blockLength;
  int32_t tail[11];
};
static_assert(sizeof(StreamInfo) == 60, "host's stream record");
static_assert(offsetof(StreamInfo, blockLength) == 12, "host's stream record");

// 300 bytes, zeroed before use.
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
static_assert(sizeof(ItemRecord) == 300, "host's item record");
static_assert(offsetof(ItemRecord, flag) == 280, "host's item record");
static_assert(offsetof(ItemRecord, state) == 281, "host's item record");
static_assert(offsetof(ItemRecord, kind) == 284, "host's item record");
static_assert(offsetof(ItemRecord, dataSize) == 288, "host's item record");
static_assert(offsetof(ItemRecord, id) == 292, "host's item record");

// The host-visible items.
enum ItemId : int32_t { kItemPinType = 0, kItemPeak = 1, kItemRms = 2 };

}  // namespace quelmar
