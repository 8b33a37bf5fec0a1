/*
 * Checks both directions on ASCII and on two-, three- and four-byte text, and how invalid input
 * turns into replacement characters.
 */
#include "client/utf8.h"

#include <gtest/gtest.h>

namespace pellorin_client {
namespace {

TEST(Utf8Test, ConvertsBothWays) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Main", u"Main"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC 5", u"\u20ac 5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf8Test, InvalidInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\ufffdb");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\ufffd");                      // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\ufffd\ufffd");            // overlong
  // ED A0 80 decodes to a surrogate and is rejected, and each of its three bytes then becomes one
  // U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\ufffd\ufffd\ufffd");  // surrogate
  // A lone high surrogate becomes EF BF BD, the UTF-8 of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800) + u"x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace pellorin_client
