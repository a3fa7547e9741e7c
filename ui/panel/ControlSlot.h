#pragma once
// One child control of the panel together with its layout rectangle in the panel's
// client pixels. The control is a window handle for a combo box, or the toolkit object
// for an edit field or a text line; null while it does not exist.
#include <cstdint>

namespace quelmar {

template <typename Control>
struct ControlSlot {
  Control control = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace quelmar
