/*
 * Exercises a small cache of measured text widths, keyed by the text together with a rendering
 * hint. Store adds or updates an entry, and Find reports a hit and passes the width back through
 * its last argument. The cache holds eight entries and drops the oldest when a ninth text arrives.
 * Texts too long for an entry are left out, so a caller has to be ready for a miss even straight
 * after Store.
 */
#include "ui/toolkit/TextWidthCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quelmar::TextWidthCache;

constexpr int32_t kAntiAlias = 4;
constexpr int32_t kGridFit = 3;

TEST(TextWidthCache, FindsAWidthUnderItsTextAndHintOnly) {
  TextWidthCache cache;
  float width = 0.0f;
  EXPECT_FALSE(cache.Find("-6.0", kAntiAlias, width));
  cache.Store("-6.0", kAntiAlias, 21.5f);
  ASSERT_TRUE(cache.Find("-6.0", kAntiAlias, width));
  EXPECT_EQ(width, 21.5f);
  // Near misses: the same text under another hint, then one character more and one less. A null
  // text is a miss too, not an error.
  EXPECT_FALSE(cache.Find("-6.0", kGridFit, width));
  EXPECT_FALSE(cache.Find("-6.00", kAntiAlias, width));
  EXPECT_FALSE(cache.Find("-6.", kAntiAlias, width));
  EXPECT_FALSE(cache.Find("", kAntiAlias, width));
  EXPECT_FALSE(cache.Find(nullptr, kAntiAlias, width));
}

TEST(TextWidthCache, AStoredTextTakesItsNewWidthInPlace) {
  TextWidthCache cache;
  cache.Store("RMS", kAntiAlias, 20.0f);
  cache.Store("RMS", kAntiAlias, 22.0f);
  float width = 0.0f;
  ASSERT_TRUE(cache.Find("RMS", kAntiAlias, width));
  EXPECT_EQ(width, 22.0f);
  // In place: the seven other texts that follow all stay beside it.
  for (int i = 0; i < TextWidthCache::kEntries - 1; ++i) {
    // The texts "0" to "6" take the seven remaining places, so nothing has to be pushed out.
    cache.Store(std::to_string(i).c_str(), kAntiAlias, static_cast<float>(i));
  }
  EXPECT_TRUE(cache.Find("RMS", kAntiAlias, width));
  EXPECT_TRUE(cache.Find("0", kAntiAlias, width));
}

TEST(TextWidthCache, KeepsTheLastEightTextsAndForgetsTheOldest) {
  TextWidthCache cache;
  // The <= makes nine stores, "0" to "8", one more than fits, so exactly the first is lost.
  for (int i = 0; i <= TextWidthCache::kEntries; ++i) {
    cache.Store(std::to_string(i).c_str(), kAntiAlias, static_cast<float>(i) + 0.5f);
  }
  float width = 0.0f;
  EXPECT_FALSE(cache.Find("0", kAntiAlias, width));
  for (int i = 1; i <= TextWidthCache::kEntries; ++i) {
    ASSERT_TRUE(cache.Find(std::to_string(i).c_str(), kAntiAlias, width)) << i;
    EXPECT_EQ(width, static_cast<float>(i) + 0.5f);
  }
}

TEST(TextWidthCache, TextsOfSixteenCharactersOrMoreAreNotKept) {
  TextWidthCache cache;
  // An entry's text includes its terminator, so 15 characters are the most that fit in 16 bytes.
  const std::string longest(TextWidthCache::kTextBytes - 1, 'x');
  const std::string tooLong(TextWidthCache::kTextBytes, 'x');
  cache.Store(longest.c_str(), kAntiAlias, 1.0f);
  cache.Store(tooLong.c_str(), kAntiAlias, 2.0f);
  float width = 0.0f;
  ASSERT_TRUE(cache.Find(longest.c_str(), kAntiAlias, width));
  // Still 1.0: the refused text was not cut down to 15 characters and stored over this one.
  EXPECT_EQ(width, 1.0f);
  EXPECT_FALSE(cache.Find(tooLong.c_str(), kAntiAlias, width));
  // Nor does a long one that starts like a kept one find it.
  EXPECT_FALSE(cache.Find((longest + "y").c_str(), kAntiAlias, width));
}

}  // namespace
