/*
 * Checks the text FormatLevelPair writes for a left and a right level against fixed strings and
 * against snprintf. Format and CFormat build the two sides of the comparison with the same layout.
 * The remaining tests cover where the text departs from printf: a zero never has a minus sign, and
 * the decimal point ignores the process locale. They also check that writing stays within the
 * given size.
 */
#include "host/ItemText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using quelmar::FormatLevelPair;

std::string Format(double left, double right) {
  char text[64];
  FormatLevelPair(text, sizeof text, left, right);
  return text;
}

// printf in the C locale, which the text has to match digit for digit.
std::string CFormat(double left, double right) {
  char text[512];
  std::snprintf(text, sizeof text, "L: %.1f  R: %.1f", left, right);
  return text;
}

TEST(ItemText, FormatsBothLevelsWithOneDecimal) {
  EXPECT_EQ(Format(-6.0, -12.5), "L: -6.0  R: -12.5");
  EXPECT_EQ(Format(-300.0, -300.0), "L: -300.0  R: -300.0");
  EXPECT_EQ(Format(0.0, -150.0), "L: 0.0  R: -150.0");
}

TEST(ItemText, RoundsAsPrintfDoesInTheCLocale) {
  // With a null name setlocale only asks. The expected text comes from snprintf, which follows the
  // locale, so the comparison holds only while "C" is in force.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // Ties and near ties: 0.25 is exact and goes to the even digit, 0.2, while the double for 0.35
  // lies just below and gives 0.3. No negative level here rounds to zero, since printf would print
  // "-0.0".
  const std::pair<double, double> pairs[] = {
      {-3.0103, -90.3089987}, {0.25, 0.35},  {0.04, 0.04},       {-0.05, 0.05},
      {-186.6385963, 12.95},  {1e6, 1e-300}, {-99.95, 2.449999}, {123456.75, -7.25},
  };
  for (const auto& [left, right] : pairs) {
    SCOPED_TRACE(CFormat(left, right));
    EXPECT_EQ(Format(left, right), CFormat(left, right));
  }
}

TEST(ItemText, ALevelThatRoundsToZeroReadsZeroWithoutASign) {
  struct Case {
    double level;
    const char* text;
  };
  const Case cases[] = {
      {-0.0, "0.0"},    {-1e-300, "0.0"},
      {-0.0001, "0.0"},                                       // a K scale's reference a hair short
      {-0.04, "0.0"},   {std::nextafter(-0.05, 0.0), "0.0"},  // the last level that rounds to zero
      {-0.05, "-0.1"},  // the double nearest -0.05 lies below it
      {-0.06, "-0.1"},  {0.0, "0.0"},
      {0.04, "0.0"},    {-6.0, "-6.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string text = c.text;
    EXPECT_EQ(Format(c.level, -6.0), "L: " + text + "  R: -6.0");
    EXPECT_EQ(Format(-6.0, c.level), "L: -6.0  R: " + text);
  }
  EXPECT_EQ(Format(std::nan(""), -0.0), "L: nan  R: 0.0");
}

TEST(ItemText, StaysTerminatedWithinASmallBuffer) {
  const std::string full = Format(-6.0, -12.5);
  // The full text has 17 characters, so size 18 is the first that holds it with its terminator.
  for (size_t size = 1; size <= full.size() + 2; ++size) {
    SCOPED_TRACE(size);
    std::vector<char> area(size + 8, '#');
    FormatLevelPair(area.data(), size, -6.0, -12.5);
    EXPECT_LT(std::strlen(area.data()), size);
    for (size_t i = size; i < area.size(); ++i) EXPECT_EQ(area[i], '#');
    if (size > full.size()) {
      EXPECT_EQ(std::string(area.data()), full);
    }
  }
  // Size 0 leaves no room even for a terminator, so nothing may be written.
  char untouched = '#';
  FormatLevelPair(&untouched, 0, -6.0, -12.5);
  EXPECT_EQ(untouched, '#');
}

// Restores the C locale however the test ends.
struct LocaleGuard {
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

TEST(ItemText, KeepsTheDecimalPointUnderADecimalCommaLocale) {
  // Declared before the search, so that the skip below restores the locale too.
  LocaleGuard guard;
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",      "fr_FR.UTF-8",
                              "fr_FR.utf8",  "nl_NL.UTF-8", "it_IT.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";

  char printed[32];
  std::snprintf(printed, sizeof printed, "%.1f", -12.5);
  // Shows that the locale really reaches printf; otherwise the last check would prove nothing.
  ASSERT_STREQ(printed, "-12,5") << chosen << " does not change printf";
  EXPECT_EQ(Format(-6.0, -12.5), "L: -6.0  R: -12.5");
}

}  // namespace
