#pragma once
// One numeric entry field: a standard "EDIT" control subclassed by EditSubclassProc,
// which reports every key-down, the focus loss and every wheel message to the parent
// before the edit control handles them. The previous window procedure is kept in the
// window property "AN_WP".
//
// With the focus the field takes the mouse capture, so that the wheel reaches it
// wherever the pointer is; a button press outside the field while it holds the capture
// ends the capture and goes to the parent's control under the pointer instead.
//
// Threads: the parent window's thread only. The parent's handlers run inside the
// edit's message handling and may move the focus or rewrite the field, so
// EditSubclassProc keeps no state between calls.
#include <windows.h>

#include "ui/toolkit/PrivateMessages.h"

namespace quelmar {

struct NumberEdit {
  static constexpr const char* kProcProperty = "AN_WP";
  static constexpr int kFormatBytes = 10;

  // Creates the record and its edit window; format null stands for "%.2f". Returns
  // null only when the record itself cannot be allocated.
  static NumberEdit* Create(const char* format, HWND parent, int x, int y, int width, int height,
                            HFONT font);
  // Takes the subclassing off, destroys the window and frees the record.
  static void Destroy(NumberEdit* edit);

  // Shows the value formatted with format, with "." as the decimal point.
  void SetValue(double value);
  // The number the text starts with, read as in the C locale; 0.0 when there is none.
  double GetValue() const;
  // Whether the text differs from what SetValue last wrote: only then does it ask for
  // something new. The text written is a rounded view of the value, so reading it back
  // unasked would round the setting.
  bool TextChanged() const;

  static LRESULT CALLBACK EditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  static constexpr int kTextBytes = 100;

  HWND hwnd = nullptr;
  char format[kFormatBytes] = {};
  char written[kTextBytes] = {};  // the text of the last SetValue
};

}  // namespace quelmar
