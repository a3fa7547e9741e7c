#pragma once
// A saved session on disk: the chunks an effect handed over with SaveChunk, in their
// order, so that a later run can hand them back with LoadChunk. The host knows nothing
// of what the chunks mean, so the file holds nothing but them:
//
//   for each chunk:  byte count   32-bit unsigned, little-endian
//                    the bytes    exactly that many
//
// and nothing after the last chunk. An empty file holds no chunks. A count cut short,
// or one that claims more bytes than follow, makes the file malformed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace refhost {

class StateFile {
 public:
  using Chunks = std::vector<std::vector<uint8_t>>;

  // A chunk larger than this is not one an effect saved through this host.
  static constexpr uint32_t kMaxChunkBytes = 1u << 20;

  // The file's bytes for these chunks.
  static std::vector<uint8_t> Encode(const Chunks& chunks);
  // The chunks in bytes; false with error() saying where the bytes go wrong.
  bool Decode(const std::vector<uint8_t>& bytes);

  // Reads and decodes the file; false with error() naming it (missing, a folder,
  // unreadable, malformed).
  bool Read(const std::string& path);
  // Writes these chunks to the file, replacing it; false with error() naming it.
  bool Write(const std::string& path, const Chunks& chunks);

  const Chunks& chunks() const noexcept { return chunks_; }
  // The bytes of all chunks, without their counts.
  size_t payloadBytes() const noexcept;
  const std::string& error() const noexcept { return error_; }

 private:
  bool Fail(const std::string& path, std::string error);

  Chunks chunks_;
  std::string error_;
};

}  // namespace refhost
