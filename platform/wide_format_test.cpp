/*
 * Tests FormatWide's contract: UTF-16 %s text, integer conversions with flags, width and
 * precision, and the rule for output that does or does not fit. Format wraps the va_list entry
 * point in a variadic call. Formatted formats into a roomy buffer and builds the string from the
 * returned count, giving "<failed>" on a negative result. The fit tests check that an exact fit
 * returns the count but writes no NUL, and that overflow, including count 0, returns a negative
 * number.
 */
#include "platform/wide_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace platform {
namespace {

int Format(Unit* buf, std::size_t count, const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatWide(buf, count, format, args);
  va_end(args);
  return n;
}

// Formats into a roomy buffer and returns the text.
template <typename... Args>
std::u16string Formatted(const Unit* format, Args... args) {
  Unit buf[256];
  // The string is built from n, not from a NUL, since a text of exactly 255 units gets none.
  const int n = Format(buf, 255, format, args...);
  EXPECT_GE(n, 0);
  return n < 0 ? std::u16string(u"<failed>") : std::u16string(buf, n);
}

TEST(WideFormatTest, PercentSTakesUtf16Text) {
  const Unit text[] = {u'a', 0x20AC, 0x4E2D, u'z', 0};
  EXPECT_EQ(Formatted(u"[%s]", text), u"[a\u20AC\u4E2Dz]");
  EXPECT_EQ(Formatted(u"%ls|%5s|%-5s|%.2s", u"l", u"ab", u"ab", u"abcdef"),
            u"l|   ab|ab   |ab");
}

TEST(WideFormatTest, IntegersWithFlagsWidthAndPrecision) {
  struct Case {
    const Unit* format;
    int value;
    const Unit* expected;
  };
  // -1 given to %x or %u is read as the unsigned pattern 0xFFFFFFFF.
  const Case cases[] = {
      {u"%d", 0, u"0"},
      {u"%d", -42, u"-42"},
      {u"%i", 2147483647, u"2147483647"},
      {u"%d", -2147483647 - 1, u"-2147483648"},
      {u"%010d", 1234, u"0000001234"},
      {u"%010d", -1234, u"-000001234"},
      {u"%08x", 0xBEEF, u"0000beef"},
      {u"%08X", 0xBEEF, u"0000BEEF"},
      {u"%x", -1, u"ffffffff"},
      {u"%u", -1, u"4294967295"},
      {u"%+d", 5, u"+5"},
      {u"% d", 5, u" 5"},
      {u"%-6d|", 42, u"42    |"},
      {u"%6d", -42, u"   -42"},
      {u"%.4d", 7, u"0007"},
      {u"%#x", 255, u"0xff"},
      {u"%c", 0x20AC, u"\u20AC"},
      {u"%%%d%%", 1, u"%1%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(c.format, c.value), c.expected) << std::string(
        c.format, c.format + std::char_traits<Unit>::length(c.format));
  }
}

TEST(WideFormatTest, ExactFitHasNoRoomForTheNul) {
  Unit buf[4] = {u'#', u'#', u'#', u'#'};
  // Three units fit count 3 exactly, so 3 comes back and buf[3] keeps its '#', with no room left
  // for a NUL.
  EXPECT_EQ(Format(buf, 3, u"%s", u"abc"), 3);
  EXPECT_EQ(std::u16string(buf, 4), u"abc#");
  // With count 4 and two units there is room, so the NUL lands at buf[2].
  EXPECT_EQ(Format(buf, 4, u"%s", u"ab"), 2);
  EXPECT_EQ(buf[2], 0);
}

TEST(WideFormatTest, TextThatDoesNotFitIsNegative) {
  Unit buf[8];
  EXPECT_LT(Format(buf, 3, u"%s", u"abcd"), 0);
  // %010d needs ten units, more than the five allowed.
  EXPECT_LT(Format(buf, 5, u"%010d", 1), 0);
  EXPECT_LT(Format(buf, 0, u"x"), 0);
}

TEST(WideFormatTest, ThreeHundredFiftyUnitsNeedAFourthHundred) {
  std::u16string text(350, u'q');
  std::u16string buf(401, u'\0');
  // Every capacity below 350 fails; 400 is the first hundred with room for all 350 units.
  for (std::size_t cap : {100, 200, 300}) {
    EXPECT_LT(Format(&buf[0], cap, u"%s", text.c_str()), 0) << cap;
  }
  ASSERT_EQ(Format(&buf[0], 400, u"%s", text.c_str()), 350);
  EXPECT_EQ(buf.substr(0, 350), text);
}

}  // namespace
}  // namespace platform
