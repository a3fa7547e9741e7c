// The reference host's state file: the saved chunks, each behind its little-endian
// byte count, and the files that cannot be read back.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "refhost/StateFile.h"
#include "support/TestWav.h"

namespace {

using refhost::StateFile;
using testwav::TempFile;
using Bytes = std::vector<uint8_t>;

// Binary mode matters on Windows, where text mode would turn 0D 0A into 0A and stop at 1A. A file
// that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- the bytes of a file -----------------------------------------------------------

struct LayoutCase {
  const char* name;
  StateFile::Chunks chunks;
  // Checked both ways: Encode must produce exactly these bytes from the chunks, and Decode must
  // turn them back into the same chunks.
  Bytes bytes;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

std::vector<LayoutCase> LayoutCases() {
  Bytes long258 = {0x02, 0x01, 0x00, 0x00};  // 258: both low bytes of the count in use
  // Parentheses, not braces: 258 bytes of 0x5A, not a list of two values.
  const Bytes body = Bytes(258, 0x5A);
  long258.insert(long258.end(), body.begin(), body.end());
  // An empty chunk still takes up its four count bytes. In ChunksInTheirOrder that makes (4 + 3) +
  // (4 + 0) + (4 + 1) = 16 bytes, and decoding must give three chunks, not two.
  return {
      {"NoChunks", {}, {}},
      {"OneChunk", {{0xDE, 0xAD, 0xBE, 0xEF}}, {4, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}},
      {"ChunksInTheirOrder",
       {{1, 2, 3}, {}, {9}},
       {3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 1, 0, 0, 0, 9}},
      {"CountAboveOneByte", {body}, long258},
  };
}

class StateFileLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StateFileLayout, EncodesAndDecodesEachChunkBehindItsCount) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(c.bytes, StateFile::Encode(c.chunks));
  StateFile file;
  ASSERT_TRUE(file.Decode(c.bytes)) << file.error();
  EXPECT_EQ(c.chunks, file.chunks());
}

INSTANTIATE_TEST_SUITE_P(Cases, StateFileLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& p) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // suite and hold only letters, digits and underscores.
                           return std::string(p.param.name);
                         });

struct MalformedCase {
  const char* name;
  Bytes bytes;
  // Only a part of the message, looked up with Contains, so the wording after it is left open.
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

// The messages count chunks from 1. In LastChunkCutShort the first chunk takes 4 + 2 bytes, then
// the second claims 4 and finds a single byte left. In Text, 68 65 6C 6C read little-endian is
// 0x6C6C6568, which is 1819043176.
std::vector<MalformedCase> MalformedCases() {
  const std::string text = "hello, this is not a saved session\n";
  return {
      {"CountCutShort", {8, 0}, "malformed: chunk 1's byte count is cut short after 2 of its 4"},
      {"CountCutShortAfterAGoodChunk",
       {1, 0, 0, 0, 7, 4, 0, 0},
       "malformed: chunk 2's byte count is cut short after 3 of its 4"},
      {"BytesCutShort", {8, 0, 0, 0, 1, 2, 3}, "malformed: chunk 1 claims 8 bytes, but only 3"},
      {"LastChunkCutShort",
       {2, 0, 0, 0, 1, 2, 4, 0, 0, 0, 1},
       "malformed: chunk 2 claims 4 bytes, but only 1"},
      // "hell" read as a count: far more than a chunk holds.
      {"Text", Bytes(text.begin(), text.end()), "chunk 1 claims 1819043176 bytes, more than"},
  };
}

class MalformedStateFiles : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStateFiles, AreRefusedSayingWhereAndKeepNoChunks) {
  const MalformedCase& c = GetParam();
  StateFile file;
  ASSERT_TRUE(file.Decode({1, 0, 0, 0, 42}));  // chunks from before must not survive
  EXPECT_FALSE(file.Decode(c.bytes));
  EXPECT_TRUE(Contains(file.error(), c.error)) << file.error();
  EXPECT_TRUE(file.chunks().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedStateFiles, ::testing::ValuesIn(MalformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& p) {
                           return std::string(p.param.name);
                         });

// ---- files on disk -----------------------------------------------------------------

TEST(StateFile, WritesTheChunksAndReadsThemBack) {
  // A longer file there before is replaced, not overwritten in part.
  TempFile temp("state.bin", Bytes(500, 0xFF));
  // The middle chunk looks like a count of 3 itself, so reading back works only if each chunk is
  // skipped by its own count.
  const StateFile::Chunks chunks = {Bytes(32, 0x11), {3, 0, 0, 0}, Bytes(8, 0x22)};
  StateFile writer;
  ASSERT_TRUE(writer.Write(temp.path(), chunks)) << writer.error();
  // 32 + 4 + 8: the payload leaves out the three counts, which bring the file to 56 bytes.
  EXPECT_EQ(44u, writer.payloadBytes());
  // Compares the whole file, so any leftover of the 500 bytes there before would show.
  EXPECT_EQ(StateFile::Encode(chunks), ReadBytes(temp.path()));

  // A second object, so that the chunks compared can only have come from the file.
  StateFile reader;
  ASSERT_TRUE(reader.Read(temp.path())) << reader.error();
  EXPECT_EQ(chunks, reader.chunks());
  EXPECT_EQ(44u, reader.payloadBytes());
}

TEST(StateFile, EmptyFileHoldsNoChunks) {
  TempFile temp("empty-state.bin", {});
  StateFile file;
  ASSERT_TRUE(file.Read(temp.path())) << file.error();
  EXPECT_TRUE(file.chunks().empty());
  EXPECT_EQ(0u, file.payloadBytes());
}

std::string TempFolder() {
  char folder[MAX_PATH];
  // The returned length leaves out the terminating null, and the path ends in a backslash.
  const DWORD n = GetTempPathA(sizeof folder, folder);
  return std::string(folder, n);
}

TEST(StateFile, FilesThatCannotBeReadAreRefusedByName) {
  TempFile malformed("cut-state.bin", {32, 0, 0, 0, 1, 2});
  struct Case {
    std::string path;
    const char* error;
  };
  // Each path fails at a different point: nothing there to open, a folder instead of a file, and
  // contents that do not decode.
  const Case cases[] = {
      {"no-such-folder\\no-such-state.bin", "no such file"},
      {TempFolder(), "is a folder, not a file"},
      {malformed.path(), "malformed: chunk 1 claims 32 bytes, but only 2 follow"},
  };
  for (const Case& c : cases) {
    // A new object for each case, so an error left by the one before cannot satisfy the check.
    StateFile file;
    EXPECT_FALSE(file.Read(c.path)) << c.path;
    EXPECT_TRUE(Contains(file.error(), "\"" + c.path + "\": " + c.error)) << file.error();
    EXPECT_TRUE(file.chunks().empty()) << c.path;
  }
}

TEST(StateFile, FileThatCannotBeWrittenIsRefusedByName) {
  // The first path lacks its parent folder; the second is itself a folder.
  const std::string paths[] = {"no-such-folder\\state.bin", TempFolder()};
  for (const std::string& path : paths) {
    StateFile file;
    EXPECT_FALSE(file.Write(path, {{1, 2, 3}})) << path;
    // The check ends at the colon, leaving the reason that follows open.
    EXPECT_TRUE(Contains(file.error(), "\"" + path + "\": cannot be written: ")) << file.error();
  }
}

}  // namespace
