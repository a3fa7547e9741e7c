#include "ui/toolkit/TextWidthCache.h"

#include <cstring>

namespace quelmar {

namespace {

// The length when it fits an entry with its terminator, else -1.
int KeptLength(const char* text) {
  const void* end = std::memchr(text, '\0', TextWidthCache::kTextBytes);
  return end != nullptr ? static_cast<int>(static_cast<const char*>(end) - text) : -1;
}

}  // namespace

int TextWidthCache::IndexOf(const char* text, int32_t hint) const noexcept {
  for (int i = 0; i < kEntries; ++i) {
    const Entry& entry = entries_[i];
    if (entry.used && entry.hint == hint && std::strcmp(entry.text, text) == 0) return i;
  }
  return -1;
}

bool TextWidthCache::Find(const char* text, int32_t hint, float& width) const noexcept {
  if (text == nullptr || KeptLength(text) < 0) return false;
  const int kept = IndexOf(text, hint);
  if (kept < 0) return false;
  width = entries_[kept].width;
  return true;
}

void TextWidthCache::Store(const char* text, int32_t hint, float width) noexcept {
  if (text == nullptr) return;
  const int length = KeptLength(text);
  if (length < 0) return;
  // A text kept already takes its new width in place, so that Find never meets two.
  int kept = IndexOf(text, hint);
  if (kept < 0) {
    kept = next_;
    next_ = (next_ + 1) % kEntries;
  }
  Entry* entry = &entries_[kept];
  std::memcpy(entry->text, text, static_cast<size_t>(length) + 1);
  entry->hint = hint;
  entry->width = width;
  entry->used = true;
}

}  // namespace quelmar
