#pragma once
// Reads a state file the reference host saved (--save-state): the chunks in their
// order, each as its byte count (32 bits, little-endian) followed by its bytes. The
// analyzer takes the eleven chunks of the plug-in's state, each of its own size.
#include <string>

#include "settings/SavedState.h"

namespace analyzer {

class StateFileReader {
 public:
  // False, with error() naming the file and what is wrong with it, when it cannot be
  // read or holds anything but the plug-in's eleven chunks.
  bool Read(const std::string& path, quelmar::SavedState* state);
  const std::string& error() const noexcept { return error_; }

 private:
  bool Fail(const std::string& path, const std::string& why);

  std::string error_;
};

}  // namespace analyzer
