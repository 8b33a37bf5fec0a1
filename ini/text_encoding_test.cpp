/*
 * Checks the encoding helpers against fixed byte strings. It covers mark detection and
 * ByteOrderMark, and round trips of Latin-1, CJK and surrogate-pair text through each marked
 * encoding. It also covers replacement of units and bytes that cannot be carried, ANSI conversion
 * and line ends. The ANSI expectations depend on the code page named in that test.
 */
#include "ini/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace pellorin {
namespace {

// "Größe=名前😀": Latin-1, CJK and a character outside the BMP.
const std::u16string kMixed = u"Gr\u00F6\u00DFe=\u540D\u524D\U0001F600";
// The UTF-8 bytes of kMixed. The literal is split so that "e" is not read as a further hex digit
// after \x9F.
const std::string kMixedUtf8 =
    "Gr\xC3\xB6\xC3\x9F"
    "e=\xE5\x90\x8D\xE5\x89\x8D\xF0\x9F\x98\x80";

UnitSpan Span(const std::u16string& s) {
  return UnitSpan{s.data(), static_cast<std::int32_t>(s.size())};
}

std::string Encoded(const std::u16string& text, IniEncoding encoding) {
  // Starts non-empty, so each expectation also shows that EncodeText replaces *out rather than
  // appending to it.
  std::string out = "stale";
  EncodeText(Span(text), encoding, &out);
  return out;
}

TEST(TextEncodingTest, MarksAnnounceTheirEncoding) {
  struct Case {
    std::string bytes;
    IniEncoding encoding;
    std::size_t mark;
  };
  // Partial UTF-8 marks and a lone 0xFF must fall back to ANSI with a mark length of 0.
  const Case cases[] = {
      {"\xEF\xBB\xBF[A]", IniEncoding::kUtf8, 3},
      {"\xEF\xBB\xBF", IniEncoding::kUtf8, 3},
      {std::string("\xFF\xFE[\0", 4), IniEncoding::kUtf16Le, 2},
      {"\xFF\xFE", IniEncoding::kUtf16Le, 2},
      {std::string("\xFE\xFF\0[", 4), IniEncoding::kUtf16Be, 2},
      {"\xEF\xBB", IniEncoding::kAnsi, 0},  // half a mark is ANSI text
      {"\xEF\xBB[A]", IniEncoding::kAnsi, 0},
      {"\xFF", IniEncoding::kAnsi, 0},
      {"[A]", IniEncoding::kAnsi, 0},
      {"", IniEncoding::kAnsi, 0},
  };
  for (const Case& c : cases) {
    // The sentinel 99 shows that DetectEncoding writes the length on the ANSI path too.
    std::size_t mark = 99;
    EXPECT_EQ(DetectEncoding(c.bytes.data(), c.bytes.size(), &mark), c.encoding)
        << c.bytes;
    EXPECT_EQ(mark, c.mark) << c.bytes;
    if (c.encoding != IniEncoding::kAnsi) {
      // ByteOrderMark must give back exactly the prefix that DetectEncoding consumed.
      EXPECT_EQ(ByteOrderMark(c.encoding), c.bytes.substr(0, c.mark));
    }
  }
  EXPECT_EQ(ByteOrderMark(IniEncoding::kAnsi), "");
}

TEST(TextEncodingTest, EveryCharacterSurvivesEachMarkedEncoding) {
  std::string le;
  std::string be;
  // Builds the expected UTF-16 bytes unit by unit, so the emoji appears as its two surrogate units
  // in each byte order.
  for (char16_t u : kMixed) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  struct Case {
    IniEncoding encoding;
    std::string bytes;
  };
  const Case cases[] = {{IniEncoding::kUtf8, kMixedUtf8},
                        {IniEncoding::kUtf16Le, le},
                        {IniEncoding::kUtf16Be, be}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    EXPECT_EQ(Encoded(kMixed, c.encoding), c.bytes);
    // Starting from "x" shows that DecodeText appends after the units already there.
    std::u16string decoded = u"x";
    EXPECT_TRUE(
        DecodeText(c.bytes.data(), c.bytes.size(), c.encoding, &decoded));
    EXPECT_EQ(decoded, u"x" + kMixed) << "appended";
  }
  // The surrogate pair is one four-byte sequence in UTF-8.
  EXPECT_EQ(Encoded(u"\U0001F600", IniEncoding::kUtf8), "\xF0\x9F\x98\x80");
}

TEST(TextEncodingTest, UnitsThatUtf8CannotHoldBecomeReplacement) {
  // A lone surrogate has no UTF-8 form; UTF-16 keeps it as it is.
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Encoded(lone, IniEncoding::kUtf8),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // The lone surrogates come back unchanged through UTF-16LE, with success reported, because
  // UTF-16 decoding does not check pairing.
  const std::string le = Encoded(lone, IniEncoding::kUtf16Le);
  std::u16string back;
  EXPECT_TRUE(DecodeText(le.data(), le.size(), IniEncoding::kUtf16Le, &back));
  EXPECT_EQ(back, lone);
}

TEST(TextEncodingTest, BytesThatAreNoTextAreReported) {
  struct Case {
    const char* what;
    std::string bytes;
    IniEncoding encoding;
    std::u16string decoded;
  };
  // The overlong NUL gives two replacements: 0xC0 is no lead byte, and 0x80 is then a lone
  // continuation. The cut sequence gives one replacement for both bytes. The odd UTF-16 count
  // gives 'a', then one replacement for the half unit.
  const Case cases[] = {
      {"overlong NUL", "a\xC0\x80", IniEncoding::kUtf8, u"a\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", IniEncoding::kUtf8, u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", IniEncoding::kUtf8, u"\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", IniEncoding::kUtf8, u"\uFFFD"},
      {"cut sequence", "\xE5\x90=", IniEncoding::kUtf8, u"\uFFFD="},
      {"lone continuation", "\x80x", IniEncoding::kUtf8, u"\uFFFDx"},
      {"ANSI byte", "\xE9t\xE9", IniEncoding::kUtf8, u"\uFFFDt\uFFFD"},
      {"odd byte at the end", std::string("a\0b", 3), IniEncoding::kUtf16Le,
       u"a\uFFFD"},
  };
  for (const Case& c : cases) {
    std::u16string decoded;
    EXPECT_FALSE(
        DecodeText(c.bytes.data(), c.bytes.size(), c.encoding, &decoded))
        << c.what;
    EXPECT_EQ(decoded, c.decoded) << c.what;
  }
}

TEST(TextEncodingTest, AnsiUsesTheCodePageAndLineEndsFollowTheEncoding) {
  // Windows-1252: U+00E9 is 0xE9, U+20AC 0x80; CJK takes the default "?".
  EXPECT_EQ(Encoded(u"\u00E9\u20AC\u540D", IniEncoding::kAnsi), "\xE9\x80?");
  // Empty text gives empty output, even though Encoded starts from "stale".
  EXPECT_EQ(Encoded(u"", IniEncoding::kAnsi), "");
  EXPECT_EQ(LineEnd(IniEncoding::kAnsi), "\r\n");
  EXPECT_EQ(LineEnd(IniEncoding::kUtf8), "\r\n");
  EXPECT_EQ(LineEnd(IniEncoding::kUtf16Le), std::string("\r\0\n\0", 4));
  EXPECT_EQ(LineEnd(IniEncoding::kUtf16Be), std::string("\0\r\0\n", 4));
}

}  // namespace
}  // namespace pellorin
