#pragma once
// The measured widths of the last few short texts one text line has laid out, so that a
// text seen again (a readout going back to a level it showed before) is laid out
// without measuring it again. The line's font, string format and anchor never change,
// so a width depends only on the text and the rendering hint it was measured with.
// No Windows header: built and tested on both platforms.
//
// Threads: the owning line's.
#include <cstdint>

namespace quelmar {

class TextWidthCache {
 public:
  static constexpr int kEntries = 8;
  // Texts of this many characters or more are not kept: readouts and labels are short.
  static constexpr int kTextBytes = 16;

  // The width stored for text under hint; false when there is none.
  bool Find(const char* text, int32_t hint, float& width) const noexcept;
  // Keeps the width, in place of the oldest entry unless the text is kept already; a
  // text too long is not kept.
  void Store(const char* text, int32_t hint, float width) noexcept;

 private:
  struct Entry {
    char text[kTextBytes];
    int32_t hint;
    float width;
    bool used;
  };
  // The entry holding text under hint, or -1.
  int IndexOf(const char* text, int32_t hint) const noexcept;

  Entry entries_[kEntries] = {};
  int next_ = 0;  // the entry Store replaces
};

}  // namespace quelmar
