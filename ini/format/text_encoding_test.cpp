/*
 * Tests of the encoding layer: how a byte-order mark picks the encoding, round trips through each
 * marked encoding, how bad bytes and lone surrogates turn into U+FFFD, code-page output and line
 * ends, and how the first byte above 0x7F decides the reading of an unmarked file. They also cover
 * the byte and unit offsets that DecodeUnmarkedUtf8 and the two scans (FindHighByte, FindLoneCr)
 * report. The code-page cases expect Windows-1252 as the ANSI code page.
 */
#include "ini/format/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellorin {
namespace {

// "Größe=名前😀": Latin-1, CJK and a character outside the BMP.
const std::u16string kMixed = u"Gr\u00F6\u00DFe=\u540D\u524D\U0001F600";
// The literal is split after \x9F because a hex escape would otherwise swallow the following "e",
// which is a hex digit.
const std::string kMixedUtf8 =
    "Gr\xC3\xB6\xC3\x9F"
    "e=\xE5\x90\x8D\xE5\x89\x8D\xF0\x9F\x98\x80";

// A view of s without a copy, so s must outlive every use of the span.
UnitSpan Span(const std::u16string& s) {
  return UnitSpan{s.data(), static_cast<std::int32_t>(s.size())};
}

// out starts non-empty so that each expectation also shows EncodeText replaces *out rather than
// appending to it.
std::string Encoded(const std::u16string& text, IniEncoding encoding) {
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
    // 99 is no valid mark length, so every case shows that DetectEncoding writes *mark, including
    // 0 for kAnsi.
    std::size_t mark = 99;
    EXPECT_EQ(DetectEncoding(c.bytes.data(), c.bytes.size(), &mark), c.encoding)
        << c.bytes;
    EXPECT_EQ(mark, c.mark) << c.bytes;
    if (c.encoding != IniEncoding::kAnsi) {
      EXPECT_EQ(ByteOrderMark(c.encoding), c.bytes.substr(0, c.mark));
    }
  }
  EXPECT_EQ(ByteOrderMark(IniEncoding::kAnsi), "");
}

TEST(TextEncodingTest, EveryCharacterSurvivesEachMarkedEncoding) {
  std::string le;
  std::string be;
  // Each unit is split into its two bytes in both orders; for example U+00F6 gives F6 00 for LE
  // and 00 F6 for BE. The emoji's surrogate pair becomes four bytes either way.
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
    // Starting from "x" checks that DecodeText appends to what *out already holds.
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
  // Split again because "b" is a hex digit. Each lone surrogate becomes EF BF BD, the UTF-8 form
  // of U+FFFD.
  EXPECT_EQ(Encoded(lone, IniEncoding::kUtf8),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  const std::string le = Encoded(lone, IniEncoding::kUtf16Le);
  std::u16string back;
  // Four units make an even byte count, so UTF-16LE decoding reports success and gives the lone
  // surrogates back unchanged.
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
  // Traced through DecodeUtf8: C0 is no lead byte, so C0 and 80 each become one U+FFFD. E0 80 AF
  // builds 0x2F, which is below 0x800, giving one U+FFFD for all three bytes. In "E5 90 =" the "="
  // stops the sequence short, so two bytes become one U+FFFD.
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
  EXPECT_EQ(Encoded(u"", IniEncoding::kAnsi), "");
  EXPECT_EQ(LineEnd(IniEncoding::kAnsi), "\r\n");
  EXPECT_EQ(LineEnd(IniEncoding::kUtf8), "\r\n");
  EXPECT_EQ(LineEnd(IniEncoding::kUtf16Le), std::string("\r\0\n\0", 4));
  EXPECT_EQ(LineEnd(IniEncoding::kUtf16Be), std::string("\0\r\0\n", 4));
}

TEST(TextEncodingTest, FirstByteAboveAsciiDecidesTheReading) {
  struct Case {
    const char* what;
    std::string bytes;  // from the first byte above 0x7F on
    UnmarkedReading complete;
    UnmarkedReading more_may_follow;
  };
  using R = UnmarkedReading;
  const Case cases[] = {
      {"two bytes", "\xC3\xA9=1", R::kUtf8, R::kUtf8},
      {"three bytes", "\xE5\x90\x8D", R::kUtf8, R::kUtf8},
      {"four bytes", "\xF0\x9F\x98\x80", R::kUtf8, R::kUtf8},
      {"highest code point", "\xF4\x8F\xBF\xBF", R::kUtf8, R::kUtf8},
      {"a code-page letter before =", "\xE9=1", R::kCodePage, R::kCodePage},
      {"a code-page letter before a line end", "\xE9\r\n", R::kCodePage,
       R::kCodePage},
      {"a lone continuation byte", "\x80\xA9", R::kCodePage, R::kCodePage},
      {"C0 and C1 only begin overlong forms", "\xC1\xA9", R::kCodePage,
       R::kCodePage},
      {"overlong three bytes", "\xE0\x9F\xBF", R::kCodePage, R::kCodePage},
      {"an encoded surrogate", "\xED\xA0\x80", R::kCodePage, R::kCodePage},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R::kCodePage, R::kCodePage},
      {"F5 begins nothing", "\xF5\x80\x80\x80", R::kCodePage, R::kCodePage},
      {"a bad third byte", "\xE5\x90=", R::kCodePage, R::kCodePage},
      // Cut by the end of what is there: more bytes may still complete it.
      {"one byte", "\xC3", R::kCodePage, R::kUndecided},
      {"two of three", "\xE5\x90", R::kCodePage, R::kUndecided},
      {"three of four", "\xF0\x9F\x98", R::kCodePage, R::kUndecided},
      // ... unless they already rule it out.
      {"a cut overlong form", "\xE0\x80", R::kCodePage, R::kCodePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases must agree for complete and for !complete except where the bytes run out inside a
    // sequence that could still be valid.
    EXPECT_EQ(ReadingAt(c.bytes.data(), c.bytes.size(), true), c.complete);
    EXPECT_EQ(ReadingAt(c.bytes.data(), c.bytes.size(), false),
              c.more_may_follow);
    // ReadingOf passes complete=true, so prefixing ASCII "k=" must give the complete result. The
    // temporary string lives until the end of the full expression.
    EXPECT_EQ(ReadingOf(("k=" + c.bytes).data(), c.bytes.size() + 2),
              c.complete);
  }
  // Ten bytes of ASCII only, so nothing decides the reading.
  EXPECT_EQ(ReadingOf("[A]\r\nx=1\r\n", 10), R::kUndecided);
  EXPECT_EQ(ReadingOf("", 0), R::kUndecided);
}

TEST(TextEncodingTest, FindHighByteLooksAtEveryPosition) {
  // Every position of the 32-byte steps and of the tail after them.
  for (std::size_t size : {0u, 1u, 31u, 32u, 33u, 64u, 100u}) {
    const std::string ascii(size, 'a');
    EXPECT_EQ(FindHighByte(ascii.data(), ascii.size()), size);
    for (std::size_t at = 0; at < size; ++at) {
      std::string bytes = ascii;
      bytes[at] = '\x80';
      // A second high byte right after the first shows that the result is the first offset, not a
      // later one from the same step.
      if (at + 1 < size) bytes[at + 1] = '\xFF';
      EXPECT_EQ(FindHighByte(bytes.data(), bytes.size()), at) << size;
    }
  }
}

TEST(TextEncodingTest, UnmarkedUtf8LinesMapEveryUnitToItsBytes) {
  // UTF-8 of 1 to 4 bytes, and bytes that begin no sequence, which the code
  // page reads (Windows-1252: E9 is U+00E9, 80 U+20AC).
  const std::string bytes =
      "a\xC3\xA9\xE3\x80\x80\xF0\x9F\x98\x80\xE9=\x80\xE5\xA4";
  std::vector<Unit> units;
  std::vector<std::uint32_t> starts;
  // Worked trace: E9 before "=" begins no sequence, so the code page reads it (offset 10). E5 A4
  // at the end is cut short, and DecodeUnmarkedUtf8 does not wait for more bytes, so each byte is
  // read by the code page (offsets 13 and 14). Both units of the emoji map to its first byte,
  // offset 6.
  DecodeUnmarkedUtf8(bytes.data(), bytes.size(), &units, &starts);
  EXPECT_EQ(std::u16string(units.begin(), units.end()),
            u"a\u00E9\u3000\U0001F600\u00E9=\u20AC\u00E5\u00A4");
  EXPECT_EQ(starts,
            (std::vector<std::uint32_t>{0, 1, 3, 6, 6, 10, 11, 12, 13, 14}));
}

TEST(TextEncodingTest, CodePageKeepsOnlyTextThatReadsBack) {
  struct Case {
    const char* what;
    std::u16string text;
    bool code_page;
    bool utf8;
  };
  // A case can fail CodePageKeeps in two ways: the code page has no byte for a character (CJK), or
  // its bytes read as UTF-8 (C3 A9). Utf8CanHold fails only on unpaired surrogates.
  const Case cases[] = {
      {"ASCII", u"[Main]", true, true},
      {"code-page letters", u"Gr\u00F6\u00DFe=\u20AC", true, true},
      {"CJK", u"\u540D\u524D", false, true},
      {"outside the BMP", u"\U0001F600", false, true},
      // The code page has a byte for each, but C3 A9 reads as UTF-8.
      {"letters whose bytes read as UTF-8", u"k=\u00C3\u00A9", false, true},
      // Best fit would write "=" for U+FF1D, which reads back as "=".
      {"a character only best fit could write", u"k\uFF1Dv", false, true},
      {"a lone high surrogate", u"a\xD800", false, false},
      {"a lone low surrogate", u"\xDC00", false, false},
      {"a pair the wrong way round", u"\xDC00\xD800", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageKeeps(Span(c.text)), c.code_page) << c.what;
    EXPECT_EQ(Utf8CanHold(Span(c.text)), c.utf8) << c.what;
  }
}

// The first CR that no LF follows, in bytes and in units; a CR at the end
// waits for more unless the bytes are complete. The eight-byte scan must
// agree with a byte-wise one wherever the CR falls in a word.
TEST(TextEncodingTest, FindLoneCr) {
  struct Case {
    std::string bytes;
    bool complete;
    std::size_t expected;
  };
  // With 13-byte runs, the paired CR at 13 falls inside the word loop (i=8). The loop stops at
  // i=24, because 24+9 exceeds 30, so the lone CR at 28 is found by the byte-wise tail.
  const std::string run(13, 'a');
  const Case cases[] = {
      {"", true, 0},
      {"a\r\nb\r\n", true, 6},
      {"a\rb", true, 1},
      {"a\r", true, 1},
      {"a\r", false, 2},
      {"\r\r\n", true, 0},
      {"\n\r", true, 1},
      {run + "\r\n" + run + "\rx", true, 28},
      {run + "\r\n" + run + "\r", false, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLoneCr(c.bytes.data(), c.bytes.size(), c.complete),
              c.expected)
        << c.bytes;
  }
  // A CR at offset 7 or 15 has its LF in the next word. It is seen only through the second load at
  // i+1, which this sweep covers. Offsets 16 to 19 fall in the byte-wise tail.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string bytes(20, 'x');
    bytes[at] = '\r';
    if (at + 1 < bytes.size()) bytes[at + 1] = '\n';
    // At offset 19 the CR is the last byte of complete bytes, so it counts as lone.
    EXPECT_EQ(FindLoneCr(bytes.data(), bytes.size(), true),
              at + 1 < bytes.size() ? bytes.size() : at)
        << at;
    if (at + 1 < bytes.size()) bytes[at + 1] = 'y';
    EXPECT_EQ(FindLoneCr(bytes.data(), bytes.size(), true), at) << at;
  }
  const std::u16string units = u"a\r\nb\rc";
  EXPECT_EQ(FindLoneCr(units.data(), units.size()), 4u);
  // The first four units hold only the paired CR, so the result is count, which happens to equal
  // the 4 of the call above.
  EXPECT_EQ(FindLoneCr(units.data(), 4), 4u);
}

}  // namespace
}  // namespace pellorin
