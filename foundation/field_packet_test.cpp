/*
 * Tests field packet writing and reading against exact unit strings. The helpers move text between
 * PluginString and std::u16string by length, so NUL units survive the comparison. Read also checks
 * that the queue's Count matches the number of strings popped. The cases cover worked examples,
 * round trips of arbitrary units, appended versus written packets, reading behind a prefix,
 * replacing the target, the malformed-input rules, huge counts bounded by the input, and digits
 * that come through the ANSI conversion.
 */
#include "foundation/field_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellorin {
namespace {

using List = std::vector<std::u16string>;

std::u16string Units(const PluginString& s) {
  // Copied by Length rather than up to a NUL, so embedded NULs and trailing units are kept.
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

PluginString Text(const std::u16string& s) {
  // Built from a pointer and a size, so NUL units inside the packet stay part of it.
  return PluginString(s.data(), static_cast<int>(s.size()));
}

List Drain(StringQueue& q) {
  List out;
  while (!q.IsEmpty()) out.push_back(Units(q.PopFront()));
  return out;
}

List Read(const std::u16string& packet, int start = 0) {
  StringQueue q;
  ReadFieldPacket(Text(packet), start, q);
  std::size_t count = static_cast<std::size_t>(q.Count());
  List out = Drain(q);
  // Guards against Count and the popped contents disagreeing.
  EXPECT_EQ(out.size(), count);
  return out;
}

TEST(FieldPacketTest, WorkedExamples) {
  // Count 2, then "0000000006" and "result", then "0000000002" and "42": 10 + 16 + 12 = 38 units.
  EXPECT_EQ(
      Units(WriteFieldPacket(PluginString(u"result"), {PluginString(u"42")})),
      u"00000000020000000006result000000000242");
  PluginString three = WriteFieldPacket(
      PluginString(),
      {PluginString(u"path"), PluginString(u"C:\\data\\app.ini")});
  EXPECT_EQ(Units(three),
            u"000000000300000000000000000004path0000000015C:\\data\\app.ini");
  // 10 for the count, 10 for the empty string, 10 + 4 for "path", and 10 + 15 for the path value:
  // 59.
  EXPECT_EQ(three.Length(), 59);
  EXPECT_EQ(Read(u"00000000020000000006result000000000242"),
            (List{u"result", u"42"}));
  EXPECT_EQ(Read(Units(three)), (List{u"", u"path", u"C:\\data\\app.ini"}));
}

TEST(FieldPacketTest, WriteSingleAndEmptyStrings) {
  // A single empty string still takes its count and a zero length field, 20 units in all.
  EXPECT_EQ(Units(WriteFieldPacket(PluginString())), u"00000000010000000000");
  EXPECT_EQ(Units(WriteFieldPacket(PluginString(u"a"),
                                   {PluginString(), PluginString(u"b")})),
            u"00000000030000000001a00000000000000000001b");
  // Four strings: two name/value pairs.
  EXPECT_EQ(Units(WriteFieldPacket(
                PluginString(u"n1"),
                {PluginString(u"v1"), PluginString(u"n2"), PluginString(u"")})),
            u"00000000040000000002n10000000002v10000000002n20000000000");
}

TEST(FieldPacketTest, AnyUnitSurvivesARoundTrip) {
  // Separators, digit runs, NULs, line breaks, a lone surrogate and a long run must all come back
  // unchanged, because only the length fields delimit strings.
  const std::u16string nasty[] = {
      u"a,b.c",
      u"0123456789",
      std::u16string(u"x\0y", 3),
      u"line\r\nbreak",
      std::u16string(u"\0", 1),
      std::u16string{char16_t{0xFFFF}, char16_t{0xD800}},  // lone surrogate
      std::u16string(1234, u'z'),
      u"0000000009",
  };
  PluginString first(Text(nasty[0]));
  PluginString packet = WriteFieldPacket(
      first, {Text(nasty[1]), Text(nasty[2]), Text(nasty[3]), Text(nasty[4]),
              Text(nasty[5]), Text(nasty[6]), Text(nasty[7])});
  EXPECT_EQ(Read(Units(packet)), List(std::begin(nasty), std::end(nasty)));
}

TEST(FieldPacketTest, AppendedStringsMatchTheWrittenPacket) {
  const PluginString with_nul = Text(std::u16string(u"x\0y", 3));
  // The count is written by hand, then each string is appended, so this must equal the packet that
  // WriteFieldPacket sizes up front.
  PluginString appended(u"0000000003");
  AppendPacketString(appended, PluginString(u"a"));
  AppendPacketString(appended, PluginString());
  AppendPacketString(appended, with_nul);
  EXPECT_EQ(
      Units(appended),
      Units(WriteFieldPacket(PluginString(u"a"), {PluginString(), with_nul})));
  PluginString long_one;
  AppendPacketString(long_one, PluginString(u'z', 1234567));
  EXPECT_EQ(long_one.Length(), 10 + 1234567);
  // 1234567 fills seven digits, so the field is padded with three zeros.
  EXPECT_EQ(Units(long_one.Left(10)), u"0001234567");
}

TEST(FieldPacketTest, ReadsBehindAPrefix) {
  std::u16string request = u"INST.getVal,00000000010000000002ok";
  // "INST.getVal," is 12 units, so start 12 is where the packet begins.
  EXPECT_EQ(Read(request, 12), (List{u"ok"}));
  // Nothing after the prefix.
  EXPECT_EQ(Read(u"INST.getVal,", 12), List{});
}

TEST(FieldPacketTest, ReadingReplacesTheTargetContents) {
  StringQueue q;
  q.PushBack(PluginString(u"old1"));
  q.PushBack(PluginString(u"old2"));
  // The two old strings must be gone, since reading clears the target first.
  ReadFieldPacket(PluginString(u"00000000010000000001x"), 0, q);
  EXPECT_EQ(Drain(q), (List{u"x"}));
  q.PushBack(PluginString(u"old"));
  // A count of 0 leaves the target empty, not holding the old entry.
  ReadFieldPacket(PluginString(u"0000000000"), 0, q);
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Count(), 0);
}

TEST(FieldPacketTest, MalformedPackets) {
  struct Case {
    const char* what;
    std::u16string packet;
    int start;
    List want;
  };
  // Traces: "count 3, two strings" ends at exactly 32 units, so the third length field starts at
  // the end and yields an empty string. "Length field read from one unit" reads "b" as the number
  // 0. In "negative length", a length of -1 takes the whole rest and stops. "Two signs" reads a
  // count of 0, since '-' after '+' is no digit.
  const Case cases[] = {
      {"no strings", u"0000000000", 0, {}},
      {"empty input", u"", 0, {}},
      {"start at the end", u"0000000001", 10, {}},
      {"start past the end", u"0000000001", 11, {}},
      {"negative start", u"00000000010000000001x", -5, {}},
      {"count without digits", u"abcdefghij0000000001x", 0, {}},
      {"negative count", u"-000000001", 0, {}},
      {"count cut short", u"2", 0, {}},
      {"count 3, two strings",
       u"00000000030000000001a0000000001b",
       0,
       {u"a", u"b", u""}},
      {"count 3, two empty strings",
       u"000000000300000000000000000000",
       0,
       {u"", u"", u""}},
      {"text runs past the end", u"00000000010000000009abc", 0, {u"abc"}},
      {"length field read from one unit",
       u"00000000020000000001ab",
       0,
       {u"a", u""}},
      {"length field cut short", u"000000000100005", 0, {u""}},
      {"count smaller than present",
       u"00000000010000000001a0000000001b",
       0,
       {u"a"}},
      {"spaces after digits", u"1         0000000002xy", 0, {u"xy"}},
      {"blanks before digits", u"  1abcdefg\t\t2       xy", 0, {u"xy"}},
      {"plus sign", u"+1        +2        xy", 0, {u"xy"}},
      {"two signs", u"+-1       0000000001x", 0, {}},
      {"space inside the digits", u"1 2       0000000001x", 0, {u"x"}},
      {"negative length",
       u"0000000003-000000001abc0000000001x",
       0,
       {u"abc0000000001x"}},
      {"negative length at the end", u"0000000002-000000005", 0, {u""}},
      {"length beyond 32 bits", u"00000000019999999999abc", 0, {u"abc"}},
      {"digits end the field", u"0000000001000000000312345", 0, {u"123"}},
      {"NUL in a length field",
       std::u16string(u"0000000001\0"
                      u"100000000",
                      20),
       0,
       {u""}},
  };
  for (const Case& c : cases) {
    // c.what names the failing case in the output.
    EXPECT_EQ(Read(c.packet, c.start), c.want) << c.what;
  }
}

TEST(FieldPacketTest, HugeCountsStopWhenTheInputIsUsedUp) {
  struct Case {
    std::u16string packet;
    std::size_t want;
  };
  // "0000000100" followed by 95 zeros is 105 units: fields begin at 10, 20, ..., 100, giving 10
  // strings, and the next would begin at 110, past the end.
  const Case cases[] = {
      {u"9999999999", 1},  // clamped count, one empty field
      {u"2147483647", 1},
      {u"99999999990000000000", 2},
      {u"00000001000000000001a", 2},    // "a", then the empty field at the end
      {u"00000001000000000009abc", 1},  // the text ran out
      {u"0000000100" + std::u16string(95, u'0'), 10},
  };
  for (const Case& c : cases) {
    List got = Read(c.packet);
    EXPECT_EQ(got.size(), c.want)
        << std::string(c.packet.begin(), c.packet.end());
    // The bound from the reader's rules: each string needs a ten-unit length field, so at most
    // size / 10 strings come out.
    EXPECT_LE(got.size(), c.packet.size() / 10);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
      // Every string but the last must be empty or "a"; only the final one can hold text that ran
      // out early.
      EXPECT_TRUE(got[i].empty() || got[i] == u"a");
    }
  }
}

TEST(FieldPacketTest, FullwidthDigitsReadAsTheirAnsiConversion) {
  // The fields are read through the ANSI conversion, which gives the
  // fullwidth digits (U+FF10..U+FF19) their ASCII best fit.
  std::u16string packet = u"\uFF11         0000000002xy";
  // The fullwidth one becomes '1', giving a count of 1, so exactly "xy" is read.
  EXPECT_EQ(Read(packet), (List{u"xy"}));
}

}  // namespace
}  // namespace pellorin
