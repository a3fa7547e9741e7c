#include "ui/toolkit/NumberText.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using quelmar::FormatText;
using quelmar::ParseNumber;

constexpr const char* kCommaLocale = "de_DE.UTF-8";

std::string Format(const char* format, double value) {
  char text[100] = {};
  FormatText(text, sizeof text, format, value);
  return text;
}

// The process runs in a decimal-comma locale, as a host may have set it; the C
// library's own printf and atof then show the comma, which the fixture checks first
// so that a passing test means something.
class NumberTextUnderCommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
        << kCommaLocale << " is not installed (tools/setup.sh makes it)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", -6.0);
    ASSERT_STREQ(printed, "-6,0");
    ASSERT_EQ(std::atof("0.25"), 0.0);
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

struct FormatCase {
  const char* format;
  double value;
  const char* text;
};
const FormatCase kFormatCases[] = {
    {"%.1f", -6.0, "-6.0"},      {"%.2f", 0.5, "0.50"},      {"%.0f", 42.7, "43"},
    {"%.3f", 0.25, "0.250"},     {"%.1f", -300.0, "-300.0"}, {"%g", 1234.5, "1234.5"},
    {"%.2f", 1e6, "1000000.00"},
};

struct ParseCase {
  const char* text;
  double value;
};
const ParseCase kParseCases[] = {
    {"-6.0", -6.0}, {"0.25", 0.25},  {"12abc", 12.0}, {",5", 0.0},  {"", 0.0},
    {"  7", 7.0},   {"1e3", 1000.0}, {"1,5", 1.0},    {"abc", 0.0}, {"+.5", 0.5},
};

void ExpectCFormatting() {
  for (const FormatCase& c : kFormatCases) {
    EXPECT_EQ(Format(c.format, c.value), c.text) << c.format << " of " << c.value;
  }
}

void ExpectCParsing() {
  for (const ParseCase& c : kParseCases) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_TRUE(std::isnan(ParseNumber("nan")));
  EXPECT_TRUE(std::isinf(ParseNumber("-inf")));
}

TEST(NumberText, FormatsAndParsesInTheCLocale) {
  ExpectCFormatting();
  ExpectCParsing();
}

TEST_F(NumberTextUnderCommaLocale, FormatsWithADecimalPoint) { ExpectCFormatting(); }

TEST_F(NumberTextUnderCommaLocale, ParsesWithADecimalPoint) { ExpectCParsing(); }

// A thread that set its own locale keeps it, and one on the global locale stays there:
// the C locale is borrowed for the call only.
TEST_F(NumberTextUnderCommaLocale, LeavesTheThreadLocaleAsItWas) {
  ASSERT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
  EXPECT_EQ(Format("%.1f", -6.0), "-6.0");
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);

  const locale_t own = newlocale(LC_ALL_MASK, kCommaLocale, static_cast<locale_t>(0));
  ASSERT_NE(own, static_cast<locale_t>(0));
  uselocale(own);
  EXPECT_EQ(Format("%.1f", -6.0), "-6.0");
  EXPECT_EQ(ParseNumber("0.25"), 0.25);
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), own);
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", -6.0);
  EXPECT_STREQ(printed, "-6,0");
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(own);
}

// Lengths as C99 vsnprintf gives them: the whole result's length whatever the room,
// the text cut to size - 1 characters and always terminated, nothing written past the
// size.
TEST(NumberText, ReturnsTheFullLengthAndTerminatesACutText) {
  struct LengthCase {
    size_t size;
    const char* text;
  };
  // "-12.25" has 6 characters.
  const LengthCase cases[] = {{1, ""},      {2, "-"},      {4, "-12"},
                              {6, "-12.2"}, {7, "-12.25"}, {20, "-12.25"}};
  for (const LengthCase& c : cases) {
    char buffer[24];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(FormatText(buffer, c.size, "%.2f", -12.25), 6) << "size " << c.size;
    EXPECT_STREQ(buffer, c.text) << "size " << c.size;
    for (size_t i = c.size; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '#') << "size " << c.size << ", byte " << i;
    }
  }
}

TEST(NumberText, MeasuresWithoutABuffer) {
  EXPECT_EQ(FormatText(nullptr, 0, "%.3f", 0.25), 5);
  char untouched = '#';
  EXPECT_EQ(FormatText(&untouched, 0, "%.1f", -300.0), 6);
  EXPECT_EQ(untouched, '#');
}

}  // namespace
