// The DLL's version resource as Windows shows it in the file's properties: read back
// from the built file through version.dll and held to the version and the copyright
// line the build was configured with (QUELMAR_EXPECTED_VERSION and
// QUELMAR_EXPECTED_COPYRIGHT, from project() and LICENSE).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

#ifndef QUELMAR_EXPECTED_VERSION
#error "the build passes QUELMAR_EXPECTED_VERSION, the version it was configured with"
#endif
#ifndef QUELMAR_EXPECTED_COPYRIGHT
#error "the build passes QUELMAR_EXPECTED_COPYRIGHT, the copyright line of LICENSE"
#endif

namespace {

struct VersionNumbers {
  unsigned major = 0, minor = 0, patch = 0, build = 0;
  bool operator==(const VersionNumbers& o) const {
    return major == o.major && minor == o.minor && patch == o.patch && build == o.build;
  }
};

std::ostream& operator<<(std::ostream& os, const VersionNumbers& v) {
  return os << v.major << '.' << v.minor << '.' << v.patch << '.' << v.build;
}

// "1.2.3" or "1.2.3.4"; false on anything else, so that a string with more in it fails.
bool ParseVersion(const std::string& text, VersionNumbers* out) {
  VersionNumbers v;
  int used = 0;
  const int fields = std::sscanf(text.c_str(), "%u.%u.%u%n.%u%n", &v.major, &v.minor, &v.patch,
                                 &used, &v.build, &used);
  if (fields < 3 || used != static_cast<int>(text.size())) return false;
  *out = v;
  return true;
}

VersionNumbers FromWords(DWORD ms, DWORD ls) {
  return {HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls)};
}

std::wstring Widen(const std::string& text) {
  // The code page LoadLibraryA reads the same path in.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  return wide;
}

std::string Narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testenv::Path("quelmar-dll");
    ASSERT_FALSE(path_.empty()) << "no --quelmar-dll=PATH argument";
    const std::wstring wide = Widen(path_);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    ASSERT_NE(0u, size) << path_ << " has no version resource (error " << GetLastError() << ")";
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, block_.data()))
        << "error " << GetLastError();
  }

  const VS_FIXEDFILEINFO* Fixed() {
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block_.data(), L"\\", &data, &length)) return nullptr;
    if (length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(data);
  }

  // The one translation the resource names, as "040904B0".
  std::wstring Translation() {
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &data, &length) ||
        length != 2 * sizeof(WORD)) {
      return std::wstring();
    }
    const WORD* words = static_cast<const WORD*>(data);
    wchar_t key[9];
    swprintf(key, 9, L"%04X%04X", words[0], words[1]);
    return key;
  }

  // A StringFileInfo value under the resource's own translation; "<missing>" when absent.
  std::string Field(const wchar_t* name) {
    const std::wstring query = L"\\StringFileInfo\\" + Translation() + L"\\" + name;
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block_.data(), query.c_str(), &data, &length) || data == nullptr) {
      return "<missing>";
    }
    return Narrow(static_cast<const wchar_t*>(data));
  }

  std::string path_;
  std::vector<BYTE> block_;
};

TEST_F(VersionResource, FixedInfoIsADllOfTheConfiguredVersion) {
  VersionNumbers expected;
  ASSERT_TRUE(ParseVersion(QUELMAR_EXPECTED_VERSION, &expected)) << QUELMAR_EXPECTED_VERSION;
  const VS_FIXEDFILEINFO* fixed = Fixed();
  ASSERT_NE(nullptr, fixed);
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  EXPECT_EQ(expected, FromWords(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  EXPECT_EQ(expected, FromWords(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
  // Neither a debug build nor a prerelease, patched or private one.
  EXPECT_EQ(0u, fixed->dwFileFlags & fixed->dwFileFlagsMask);
}

TEST_F(VersionResource, NamesOneTranslationUsEnglishInUnicode) {
  EXPECT_EQ(L"040904B0", Translation());
}

TEST_F(VersionResource, StringsAreTheConfiguredOnes) {
  const std::string file = BaseName(path_);
  const struct {
    const wchar_t* name;
    std::string expected;
  } cases[] = {
      {L"FileVersion", QUELMAR_EXPECTED_VERSION},
      {L"ProductVersion", QUELMAR_EXPECTED_VERSION},
      {L"ProductName", "Quelmar"},
      {L"LegalCopyright", QUELMAR_EXPECTED_COPYRIGHT},
      {L"OriginalFilename", file},
      {L"InternalName", file.substr(0, file.rfind('.'))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Field(c.name)) << Narrow(c.name);
  }
  // What a user reads first in the file's properties names the product.
  EXPECT_EQ(0u, Field(L"FileDescription").rfind("Quelmar ", 0)) << Field(L"FileDescription");
  EXPECT_NE("<missing>", Field(L"CompanyName"));
}

TEST_F(VersionResource, FixedNumbersAreTheStrings) {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  ASSERT_NE(nullptr, fixed);
  VersionNumbers file, product;
  ASSERT_TRUE(ParseVersion(Field(L"FileVersion"), &file)) << Field(L"FileVersion");
  ASSERT_TRUE(ParseVersion(Field(L"ProductVersion"), &product)) << Field(L"ProductVersion");
  EXPECT_EQ(file, FromWords(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  EXPECT_EQ(product, FromWords(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
}

// The host lists the effect under the name the DLL reports; the file's properties say
// the same.
TEST_F(VersionResource, ProductNameIsTheNameTheHostShows) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  char name[12] = {};
  int32_t value = 0;
  library.defProps()(name, &value, nullptr);
  EXPECT_EQ(std::string(name, strnlen(name, sizeof name)), Field(L"ProductName"));
}

}  // namespace
