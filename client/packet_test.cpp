/*
 * Checks the field packet codec: exact encodings, a round trip of awkward text, decoding after a
 * prefix, what damaged packets yield, and that ParsePacket accepts only a whole packet that fills
 * the text.
 */
#include "client/packet.h"

#include <gtest/gtest.h>

namespace pellorin_client {
namespace {

TEST(PacketTest, EncodesCountThenLengthPrefixedStrings) {
  // Two strings give count 0000000002, then 0000000006 with "result", then 0000000002 with "42".
  EXPECT_EQ(EncodePacket({u"result", u"42"}),
            u"00000000020000000006result000000000242");
  EXPECT_EQ(EncodePacket({u"", u"path", u"C:\\data\\app.ini"}),
            u"000000000300000000000000000004path0000000015C:\\data\\app.ini");
  // An empty list still writes the ten-digit count, here zero.
  EXPECT_EQ(EncodePacket({}), u"0000000000");
}

TEST(PacketTest, RoundTripsAnyText) {
  // Separators a request uses, text that looks like a count, an empty string, a NUL unit and
  // non-ASCII text all survive, because each string is read by its length prefix.
  const std::vector<std::u16string> strings = {
      u"a,b.c", u"0000000012", u"", std::u16string(1, u'\0'), u"\u00e9=x y"};
  EXPECT_EQ(DecodePacket(EncodePacket(strings)), strings);
}

TEST(PacketTest, DecodesBehindAPrefix) {
  const std::u16string text =
      u"B9A8638E9F624A5796B7BAFF89AD132C" + EncodePacket({u"result", u"abc"});
  EXPECT_EQ(DecodePacket(text, 32),
            (std::vector<std::u16string>{u"result", u"abc"}));
}

TEST(PacketTest, DamagedPacketsStayInsideTheText) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> expected;
  };
  // A count larger than the strings present keeps what was read; a length of 9 over "abc" keeps
  // the cut "abc"; a count cut short or not all digits yields nothing.
  const Case cases[] = {
      {u"", {}},
      {u"00000", {}},
      {u"x000000001", {}},
      {u"0000000003"
       u"0000000001a"
       u"0000000001b",
       {u"a", u"b"}},
      {u"0000000001"
       u"0000000009abc",
       {u"abc"}},
      {u"0000000002"
       u"00000",
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodePacket(c.text), c.expected);
  }
}

TEST(PacketTest, ParsePacketTakesOnlyAWholePacketThatFillsTheText) {
  const std::u16string whole = EncodePacket({u"a", u"bc"});
  EXPECT_EQ(ParsePacket(whole), (std::vector<std::u16string>{u"a", u"bc"}));
  EXPECT_TRUE(ParsePacket(whole + u"x").empty());
  // Dropping the last unit: ParsePacket gives nothing, while ReadPacket reports damage yet keeps
  // "a" and the cut "b", with end at the text's end.
  EXPECT_TRUE(ParsePacket(whole.substr(0, whole.size() - 1)).empty());
  std::vector<std::u16string> strings;
  std::size_t end = 0;
  EXPECT_FALSE(
      ReadPacket(whole.substr(0, whole.size() - 1), 0, &strings, &end));
  EXPECT_EQ(strings, (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(end, whole.size() - 1);
}

TEST(PacketTest, RequestIsAliasCommandAndPacket) {
  EXPECT_EQ(Request(u"ini1", u"getVal", {u"rc"}),
            u"ini1.getVal,00000000010000000002rc");
}

}  // namespace
}  // namespace pellorin_client
