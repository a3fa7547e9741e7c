// The library's three exports as a host finds and calls them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "refhost/HostSession.h"
#include "support/TestEnvironment.h"

namespace {

// The names in the module's export directory.
std::set<std::string> ExportNames(HMODULE module) {
  // A module handle is the address its image is mapped at, so each offset below is added to this
  // base.
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The 32-bit layout fits a 32-bit module only: in a 64-bit one the data directories start
  // further on, and the export entry would be read from the wrong place.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  // Without an export directory the address is zero, and going on would read the DOS header as
  // one.
  if (dir.VirtualAddress == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
  }
  return names;
}

TEST(Exports, AreExactlyTheThreeUndecoratedNames) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  // Comparing whole sets fails on an extra name as well as on a missing or decorated one. An
  // export by ordinal alone has no name and does not show up here.
  EXPECT_EQ((std::set<std::string>{"LoadEffect", "UnLoadEffect", "UJVORKDefProps"}),
            ExportNames(static_cast<HMODULE>(library.module())));
}

TEST(Exports, DefPropsWritesNameValueAndPinWordsLeavingWordsTwoAndThree) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  char name[16];
  // The filler differs from the zero padding, so bytes 7 to 11 must have been written as zeros and
  // bytes 12 to 15 left alone.
  std::memset(name, 0xEE, sizeof name);
  int32_t value = -1;
  int32_t record[6] = {101, 102, 103, 104, 105, 106};
  library.defProps()(name, &value, record);

  const char expectedName[12] = {'Q', 'u', 'e', 'l', 'm', 'a', 'r', 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(expectedName, name, 12));
  // Where char is signed the byte reads as -18, which would not equal a plain 0xEE (238), hence
  // the cast.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(static_cast<char>(0xEE), name[i]) << "byte " << i;
  EXPECT_EQ(75, value);
  const int32_t expectedRecord[6] = {2, 2, 103, 104, 1, 106};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expectedRecord[i], record[i]) << "word " << i;
}

TEST(Exports, DefPropsWithoutRecordWritesNameAndValue) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  char name[12];
  std::memset(name, 'x', sizeof name);
  int32_t value = 0;
  library.defProps()(name, &value, nullptr);
  // Seven letters and five spelled-out zeros make the 12 bytes compared; the 'x' filler shows up
  // any padding left unwritten.
  EXPECT_EQ(0, std::memcmp("Quelmar\0\0\0\0\0", name, 12));
  EXPECT_EQ(75, value);
}

TEST(Exports, UnLoadEffectAnswersOneWithAndWithoutEffect) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  EXPECT_EQ(1, library.unLoadEffect()(nullptr));
  refhost::HostSession session(library);
  ASSERT_TRUE(session.Load());
  EXPECT_EQ(1, session.Unload());
}

}  // namespace
