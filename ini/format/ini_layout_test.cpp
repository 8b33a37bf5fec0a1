/*
 * Checks the line-layout rules: trimming, section starts, section names, key and value parts, and
 * case-insensitive name comparison. For lines made only of ASCII, it also checks that each
 * byte-level rule used by the reader's fast paths gives the same answer as its unit-level twin.
 */
#include "ini/format/ini_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pellorin {
namespace {

std::u16string Str(UnitSpan s) {
  return std::u16string(s.data, static_cast<std::size_t>(s.size));
}

// The span points into s's own storage, so it is valid only while s lives unchanged.
UnitSpan Of(const std::u16string& s) {
  return UnitSpan{s.data(), static_cast<std::int32_t>(s.size())};
}

struct LayoutCase {
  std::u16string line;  // as read, before trimming
  std::u16string trimmed;
  bool section_start;
  bool header;
  std::u16string section_name;  // when a header
  std::u16string key_part;
  std::u16string value_part;
};

TEST(IniLayoutTest, TermsOfTheLayout) {
  const LayoutCase cases[] = {
      {u"  key = value \t", u"key = value", false, false, u"", u"key",
       u"value"},
      {u"=value", u"=value", false, false, u"", u"", u"value"},
      {u"a=b=c", u"a=b=c", false, false, u"", u"a", u"b=c"},
      {u"; note", u"; note", false, false, u"", u"", u"; note"},
      {u";x=1", u";x=1", false, false, u"", u";x", u"1"},
      {u"[ Main ]", u"[ Main ]", true, true, u"Main", u"", u"[ Main ]"},
      {u"[Main] ; note", u"[Main] ; note", true, true, u"Main", u"",
       u"[Main] ; note"},
      {u"[Main", u"[Main", true, false, u"", u"", u"[Main"},
      {u"[]", u"[]", true, true, u"", u"", u"[]"},
      {u"[   ]", u"[   ]", true, true, u"", u"", u"[   ]"},
      {u"[a=b]", u"[a=b]", true, true, u"a=b", u"[a", u"b]"},
      {u"k=v\u00A0", u"k=v\u00A0", false, false, u"", u"k", u"v\u00A0"},
      {u"\u3000k=v\u3000", u"k=v", false, false, u"", u"k", u"v"},
      {u"", u"", false, false, u"", u"", u""},
  };
  for (const LayoutCase& c : cases) {
    // Each unit is narrowed to char here, which labels ASCII rows exactly.
    SCOPED_TRACE(std::string(c.trimmed.begin(), c.trimmed.end()));
    UnitSpan line = Trim(Of(c.line));
    EXPECT_EQ(Str(line), c.trimmed);
    EXPECT_EQ(IsSectionStart(line), c.section_start);
    UnitSpan name;
    EXPECT_EQ(SectionName(line, &name), c.header);
    if (c.header) EXPECT_EQ(Str(name), c.section_name);
    EXPECT_EQ(Str(KeyPart(line)), c.key_part);
    EXPECT_EQ(Str(ValuePart(line)), c.value_part);
    // The byte rules, where every unit is ASCII, say the same.
    if (std::any_of(c.line.begin(), c.line.end(),
                    [](char16_t u) { return u >= 0x80; })) {
      // A line with a unit above 0x7F has no one-byte-per-unit form, so the byte rules are not
      // compared for it.
      continue;
    }
    // Narrowing each unit gives the bytes an unmarked ASCII file would hold for the line.
    const std::string bytes(c.line.begin(), c.line.end());
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    TrimBytes(&begin, &end);
    EXPECT_EQ(std::string(begin, end),
              std::string(c.trimmed.begin(), c.trimmed.end()));
    // Each name is tried in the case's own spelling and in two spellings that differ only in case.
    for (const std::u16string& name :
         {c.key_part, std::u16string(u"key"), std::u16string(u"KEY")}) {
      EXPECT_EQ(KeyPartEqualsBytes(begin, end, Of(name)),
                NamesEqual(KeyPart(line), Of(name)));
    }
    for (const std::u16string& section :
         {c.section_name, std::u16string(u"main"), std::u16string(u"x")}) {
      EXPECT_EQ(IsHeaderOfBytes(begin, end, Of(section)),
                IsHeaderOf(line, Of(section)));
    }
  }
}

TEST(IniLayoutTest, NameComparisonFoldsOnlyAsciiLetters) {
  struct {
    std::u16string a, b;
    bool equal;
  } cases[] = {
      {u"ABC", u"abc", true},
      {u"Main", u"mAIN", true},
      {u"\u00C9", u"\u00E9", false},
      {u"abc", u"abcd", false},
      {u"", u"", true},
      {u"[", u"{", false},
      {u"@", u"`", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesEqual(Of(c.a), Of(c.b)), c.equal);
    // Both orders are checked, so the comparison must also be symmetric.
    EXPECT_EQ(NamesEqual(Of(c.b), Of(c.a)), c.equal);
  }
}

TEST(IniLayoutTest, BlankBytesAreTheAsciiWhiteSpace) {
  // The byte-level trimming of plain lines must agree with the trimming of
  // their converted text.
  for (unsigned b = 0; b < 0x80; ++b) {
    // Every ASCII byte is covered, so byte trimming and unit trimming agree on any plain line.
    EXPECT_EQ(IsBlankByte(static_cast<unsigned char>(b)),
              IsWhiteSpace(static_cast<Unit>(b)))
        << b;
  }
}

}  // namespace
}  // namespace pellorin
