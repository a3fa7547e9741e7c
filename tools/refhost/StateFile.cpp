/*
 * Turns a list of byte chunks into one flat run of counted records and back, and moves that run to
 * and from disk with Win32 calls. Read loads the whole file and passes it to Decode; Write passes
 * its chunks through Encode and keeps them only once the file has closed without error. Failures
 * go through Fail, which drops the chunks, so after a false return the object holds just the error
 * text.
 */
#include "refhost/StateFile.h"

#include <windows.h>

#include "refhost/SystemMessage.h"

namespace refhost {

namespace {

// Far more than any session of chunks this host keeps; it stops a wrong file (a WAV
// file, say) from being read whole before it is refused.
constexpr LONGLONG kMaxFileBytes = 64LL << 20;

// Closes a file handle on every way out.
class FileHandle {
 public:
  // Takes over the handle. INVALID_HANDLE_VALUE is accepted too: ok() then says false and the
  // destructor leaves it alone.
  explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
  ~FileHandle() {
    if (ok()) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool ok() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const noexcept { return handle_; }
  // Closes now; false when the system could not finish the file.
  bool Close() noexcept {
    const bool closed = CloseHandle(handle_) != 0;
    // Reset even when the close failed, so that the destructor does not try again.
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

// An empty chunk still writes its four count bytes, so the number of chunks survives the round
// trip; no chunks at all give an empty vector.
std::vector<uint8_t> StateFile::Encode(const Chunks& chunks) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& chunk : chunks) {
    const uint32_t n = static_cast<uint32_t>(chunk.size());
    // Lowest byte first: a chunk of 300 bytes (0x12C) starts with 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(n >> shift));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  return bytes;
}

// Walks the records with at. The bytes 02 00 00 00 AA BB give n = 2, one chunk of two bytes, and
// at = 6, which ends the loop. One bad record discards the chunks before it as well.
bool StateFile::Decode(const std::vector<uint8_t>& bytes) {
  chunks_.clear();
  error_.clear();
  size_t at = 0;
  while (at < bytes.size()) {
    const std::string which = "chunk " + std::to_string(chunks_.size() + 1);
    // The loop condition keeps at below the size, so the subtraction cannot wrap and one to three
    // bytes are left here.
    if (bytes.size() - at < 4) {
      return Fail({}, "malformed: " + which + "'s byte count is cut short after " +
                          std::to_string(bytes.size() - at) + " of its 4 bytes");
    }
    const uint32_t n =
        static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
        static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    at += 4;
    if (n > kMaxChunkBytes) {
      return Fail({}, "malformed: " + which + " claims " + std::to_string(n) +
                          " bytes, more than the " + std::to_string(kMaxChunkBytes) +
                          " a chunk may hold");
    }
    // Tested before the iterators below are formed, which would otherwise point past the end. A
    // count equal to what is left passes.
    if (n > bytes.size() - at) {
      return Fail({}, "malformed: " + which + " claims " + std::to_string(n) + " bytes, but only " +
                          std::to_string(bytes.size() - at) + " follow");
    }
    chunks_.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return true;
}

bool StateFile::Read(const std::string& path) {
  chunks_.clear();
  error_.clear();
  // Looked up first so that a missing file and a folder get plain messages of their own instead of
  // the system's text for a failed open.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(path, "no such file");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(path, "is a folder, not a file");

  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    return Fail(path, "cannot be opened for reading: " + SystemMessage(GetLastError(), path));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    return Fail(path, "cannot be read: " + SystemMessage(GetLastError(), path));
  }
  // Must come before the allocation. The limit also keeps the size within the DWORD that ReadFile
  // takes.
  if (size.QuadPart > kMaxFileBytes) {
    return Fail(path, "malformed: " + std::to_string(size.QuadPart) +
                          " bytes is far too large for a saved state");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file skips the read and decodes to no chunks. Fewer bytes than asked for count as a
  // failure too.
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size())) {
    return Fail(path, "cannot be read: " + SystemMessage(GetLastError(), path));
  }
  // Decode knows no path, so its text is wrapped here. Fail takes it by value and can therefore
  // overwrite error_ meanwhile.
  if (!Decode(bytes)) return Fail(path, error_);
  return true;
}

bool StateFile::Write(const std::string& path, const Chunks& chunks) {
  error_.clear();
  const std::vector<uint8_t> bytes = Encode(chunks);
  // CREATE_ALWAYS empties an existing file at this point, before a byte is written.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return Fail(path, "cannot be written: " + SystemMessage(GetLastError(), path));
  DWORD written = 0;
  if (!bytes.empty() &&
      (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size())) {
    return Fail(path, "cannot be written: " + SystemMessage(GetLastError(), path));
  }
  // Closed by hand because the destructor ignores the result of CloseHandle.
  if (!file.Close()) return Fail(path, "cannot be written: " + SystemMessage(GetLastError(), path));
  chunks_ = chunks;
  return true;
}

size_t StateFile::payloadBytes() const noexcept {
  size_t n = 0;
  for (const std::vector<uint8_t>& chunk : chunks_) n += chunk.size();
  return n;
}

// An empty path leaves the text without a file name, as Decode needs. The result is false so that
// callers can return it directly.
bool StateFile::Fail(const std::string& path, std::string error) {
  chunks_.clear();
  error_ = path.empty() ? std::move(error) : "\"" + path + "\": " + error;
  return false;
}

}  // namespace refhost
