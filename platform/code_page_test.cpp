/*
 * Checks the ANSI code page conversions: single bytes and units both ways, the byte written for
 * units the code page cannot hold, a round trip of every nonzero byte, surrogate pairs, negative
 * counts and their terminator, zero counts and short buffers, and AnsiLength.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The same table holds on Windows (code page 1252) and on the stand-in.
struct Mapping {
  unsigned char byte;
  Unit unit;
};
// Each pair must convert in both directions with a count of one, and AnsiCanHold must accept the
// unit.
constexpr Mapping kRoundTrips[] = {
    {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
    {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
    {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
    {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC9, 0x00C9}, {0xDF, 0x00DF},
    {0xFF, 0x00FF},
};

TEST(CodePageTest, BytesAndUnitsMapBothWays) {
  for (const Mapping& m : kRoundTrips) {
    // Labels any failure below with the byte that caused it.
    SCOPED_TRACE(m.byte);
    const char in = static_cast<char>(m.byte);
    Unit unit = 0;
    ASSERT_EQ(AnsiToWide(&in, 1, &unit, 1), 1);
    EXPECT_EQ(unit, m.unit);
    char out = 0;
    ASSERT_EQ(WideToAnsi(&m.unit, 1, &out, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(out), m.byte);
    EXPECT_TRUE(AnsiCanHold(&m.unit, 1));
  }
}

// What the system substitutes for units the code page cannot hold.
constexpr Mapping kSubstitutes[] = {
    {'A', 0x0100}, {'a', 0x0101}, {'C', 0x010C}, {0xD0, 0x0110},
    {'E', 0x0112}, {'L', 0x0141}, {'l', 0x0142}, {'?', 0x0080},
    {'?', 0x0394}, {'?', 0x4E2D}, {'?', 0xD800}, {'?', 0xFFFF},
};

// WideToAnsi still writes exactly one byte for such a unit, whether a look-alike or the default
// character, while AnsiCanHold must report false for it.
TEST(CodePageTest, UnitsOutsideTheCodePageTakeBestFitOrDefault) {
  for (const Mapping& m : kSubstitutes) {
    SCOPED_TRACE(m.unit);
    char out = 0;
    ASSERT_EQ(WideToAnsi(&m.unit, 1, &out, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(out), m.byte);
    EXPECT_FALSE(AnsiCanHold(&m.unit, 1));
  }
}

TEST(CodePageTest, EveryByteRoundTrips) {
  std::string bytes;
  // Bytes 1 to 255: the NUL is left out so that a positive count n converts exactly n bytes and
  // gives back n units.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const int n = static_cast<int>(bytes.size());
  // An out_cap of 0 asks only for the size needed, here 255 units.
  ASSERT_EQ(AnsiToWide(bytes.data(), n, nullptr, 0), n);
  std::u16string wide(n, u'\0');
  ASSERT_EQ(AnsiToWide(bytes.data(), n, &wide[0], n), n);
  EXPECT_TRUE(AnsiCanHold(wide.data(), n));
  std::string back(n, '\0');
  ASSERT_EQ(WideToAnsi(wide.data(), n, &back[0], n), n);
  EXPECT_EQ(back, bytes);
}

// Each half of the pair becomes its own default character, so three units give three bytes.
TEST(CodePageTest, SurrogatePairBecomesTwoDefaultCharacters) {
  const Unit pair[] = {0xD83D, 0xDE00, u'x'};
  char out[8] = {};
  ASSERT_EQ(WideToAnsi(pair, 3, out, 8), 3);
  EXPECT_EQ(std::string(out, 3), "??x");
}

TEST(CodePageTest, NegativeCountIncludesTheTerminator) {
  // A count of -1 runs through the terminator, so "abc" counts 4, and the written buffer ends in a
  // NUL that the string constructor stops at.
  EXPECT_EQ(AnsiToWide("abc", -1, nullptr, 0), 4);
  Unit wide[4];
  ASSERT_EQ(AnsiToWide("abc", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(WideToAnsi(u"abc", -1, nullptr, 0), 4);
  char narrow[4];
  ASSERT_EQ(WideToAnsi(u"abc", -1, narrow, 4), 4);
  EXPECT_STREQ(narrow, "abc");
}

TEST(CodePageTest, ZeroCountOrShortBufferConvertsNothing) {
  Unit wide[2];
  EXPECT_EQ(AnsiToWide("abc", 0, wide, 2), 0);
  // Three units into a buffer of two give 0 rather than a partial count.
  EXPECT_EQ(AnsiToWide("abc", 3, wide, 2), 0);
  char narrow[2];
  EXPECT_EQ(WideToAnsi(u"abc", 0, narrow, 2), 0);
  EXPECT_EQ(WideToAnsi(u"abc", 3, narrow, 2), 0);
}

TEST(CodePageTest, AnsiLengthCountsBytesBeforeTheNul) {
  EXPECT_EQ(AnsiLength(nullptr), 0);
  EXPECT_EQ(AnsiLength(""), 0);
  // Bytes from 0x80 up count as one each, so the string has 3.
  EXPECT_EQ(AnsiLength("a\x80z"), 3);
}

}  // namespace
}  // namespace platform
