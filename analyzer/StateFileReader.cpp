/*
 * Loads a saved state by reading the whole file into memory and walking its chunks, checking each
 * byte count before the bytes are decoded. Every failure goes through Fail, which sets error_ and
 * returns false. Decoding fills a local state, copied to the caller's only after the last check,
 * so a refused file leaves the caller's state as it was.
 */
#include "analyzer/StateFileReader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace analyzer {

namespace {

// Far more than the 136 bytes of a whole state: a wrong file is refused unread.
constexpr std::streamoff kMaxFileBytes = 1 << 16;

}  // namespace

bool StateFileReader::Fail(const std::string& path, const std::string& why) {
  error_ = "state file " + path + ": " + why;
  return false;
}

bool StateFileReader::Read(const std::string& path, quelmar::SavedState* state) {
  error_.clear();
  // Opened at its end, so that tellg gives the size before anything is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Fail(path, "cannot be opened");
  const std::streamoff size = in.tellg();
  if (size < 0) return Fail(path, "cannot be read");
  if (size > kMaxFileBytes) return Fail(path, "too large for a saved state");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Fail(path, "cannot be read");

  quelmar::SavedState loaded;
  size_t at = 0;
  for (int chunk = 0; chunk < quelmar::SavedState::kChunkCount; ++chunk) {
    const std::string which = "chunk " + std::to_string(chunk + 1);
    if (bytes.size() - at < 4) return Fail(path, "not a saved state: " + which + " is missing");
    // Least significant byte first: 16, 1, 0, 0 gives 16 + 256 = 272.
    const uint32_t n =
        static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
        static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    at += 4;
    const uint32_t expected = static_cast<uint32_t>(quelmar::SavedState::ChunkBytes(chunk));
    if (n != expected) {
      return Fail(path, "not a saved state: " + which + " holds " + std::to_string(n) +
                            " bytes, not " + std::to_string(expected));
    }
    // at never passes bytes.size(), so this unsigned subtraction cannot wrap.
    if (bytes.size() - at < n) return Fail(path, "not a saved state: " + which + " is cut short");
    loaded.DecodeChunk(chunk, bytes.data() + at);
    at += n;
  }
  if (at != bytes.size()) return Fail(path, "not a saved state: bytes follow the last chunk");
  *state = loaded;
  return true;
}

}  // namespace analyzer
