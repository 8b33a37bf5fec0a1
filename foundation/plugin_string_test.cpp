/*
 * Exercises PluginString, a UTF-16 string whose storage stays allocated in every state, with a
 * narrow copy made on demand by ToNarrow. The narrow copy is kept until the text changes, and
 * NarrowLength reads 0 when there is none. The tests pin down how counts, indexes and null
 * pointers outside the normal range are clamped or ignored. They cover trimming and case changes,
 * which reach only certain units, and Find and the two comparisons. They also cover Format's
 * growth, and handing the underlying platform::SysString in and out through Detach and Attach.
 */
#include "foundation/plugin_string.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/sys_string.h"

namespace pellorin {
namespace {

// Builds the comparison value from Text() and Length() rather than from the terminator, so NUL
// units inside the string take part in every EXPECT_EQ that uses it.
std::u16string Units(const PluginString& s) {
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

// Even an empty string owns storage holding a single NUL, so Text() can be handed on without a
// null check.
TEST(PluginStringTest, DefaultIsEmptyButAllocated) {
  PluginString s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.IsEmpty(), 1);
  ASSERT_NE(s.Text(), nullptr);
  EXPECT_EQ(s.Text()[0], 0);
  EXPECT_STREQ(s.ToNarrow(), "");
  EXPECT_EQ(s.NarrowLength(), 0);
}

TEST(PluginStringTest, ConstructionFromUnits) {
  // A null pointer gives an empty string whatever the count. A negative count measures up to the
  // terminator, so (u"abc", -5) keeps all three units. A non-negative count takes exactly that
  // many units.
  EXPECT_EQ(Units(PluginString(static_cast<const Unit*>(nullptr))), u"");
  EXPECT_EQ(Units(PluginString(static_cast<const Unit*>(nullptr), 4)), u"");
  EXPECT_EQ(Units(PluginString(u"abc")), u"abc");
  EXPECT_EQ(Units(PluginString(u"abc", -5)), u"abc");
  EXPECT_EQ(Units(PluginString(u"abcdef", 2)), u"ab");
  EXPECT_EQ(Units(PluginString(u"abc", 0)), u"");
  // A count takes exactly that many units, NUL units included.
  const Unit with_nul[] = {u'a', 0, u'b', 0};
  EXPECT_EQ(PluginString(with_nul, 3).Length(), 3);
  // The unit-and-repeat form: u'x' three times gives "xxx", and a negative repeat gives an empty
  // string rather than failing.
  EXPECT_EQ(Units(PluginString(u'x', 3)), u"xxx");
  EXPECT_EQ(Units(PluginString(u'x', -1)), u"");
}

TEST(PluginStringTest, CopiesShareNothing) {
  PluginString a(u"hello");
  PluginString b(a);
  EXPECT_NE(a.Text(), b.Text());
  b.SetAt(0, u'j');
  EXPECT_EQ(Units(a), u"hello");
  EXPECT_EQ(Units(b), u"jello");
  PluginString c;
  c = a;
  EXPECT_NE(c.Text(), a.Text());
  EXPECT_EQ(Units(c), u"hello");
}

// Building from bytes leaves a narrow copy of 3 bytes in place. Copying the string takes only the
// units, so b reports 0 until its own ToNarrow call.
TEST(PluginStringTest, CopyHasNoNarrowCopy) {
  PluginString a("abc");
  EXPECT_EQ(a.NarrowLength(), 3);
  PluginString b(a);
  EXPECT_EQ(b.NarrowLength(), 0);
}

// A moved-from string is left as an allocated empty string, not a null one, so it can be appended
// to straight away.
TEST(PluginStringTest, MovedFromStringStaysUsable) {
  PluginString a(u"text");
  PluginString b(std::move(a));
  EXPECT_EQ(Units(b), u"text");
  ASSERT_NE(a.Text(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.Length(), 0);
  a.Append(u"x");
  EXPECT_EQ(Units(a), u"x");
}

TEST(PluginStringTest, AnsiConstructionKeepsTheGivenBytes) {
  // 0x80 is the euro sign and 0xE9 e-acute in the system code page; 0x81 is
  // undefined there, so a round trip through UTF-16 could not be relied on.
  const char bytes[] = "caf\xE9 \x80 \x81!";
  // Each of the nine bytes becomes one unit here. STREQ against the input shows that ToNarrow
  // returns the kept constructor bytes, not a re-encoding of the units.
  PluginString s(bytes);
  EXPECT_EQ(s.Length(), 9);
  EXPECT_EQ(s.GetAt(3), 0x00E9);
  EXPECT_EQ(s.GetAt(5), 0x20AC);
  const char* narrow = s.ToNarrow();
  EXPECT_NE(narrow, bytes);  // a copy, not the caller's buffer
  EXPECT_STREQ(narrow, bytes);
  EXPECT_EQ(s.NarrowLength(), 9);
  // The same pointer again until the text changes.
  EXPECT_EQ(s.ToNarrow(), narrow);
}

// A null byte pointer is treated like an empty byte string, and its narrow copy is "".
TEST(PluginStringTest, AnsiNullAndEmpty) {
  PluginString a(static_cast<const char*>(nullptr));
  EXPECT_EQ(a.Length(), 0);
  EXPECT_STREQ(a.ToNarrow(), "");
  PluginString b("");
  EXPECT_EQ(b.Length(), 0);
}

// A unit with no byte in the code page becomes '?', and NarrowLength counts bytes of the converted
// copy: "a?b" is 3.
TEST(PluginStringTest, ToNarrowUsesTheDefaultCharacter) {
  // U+4E2D has no byte in the code page and no best fit.
  PluginString s(u"a\u4E2Db");
  EXPECT_STREQ(s.ToNarrow(), "a?b");
  EXPECT_EQ(s.NarrowLength(), 3);
  // Conversion ends at the first NUL unit.
  const Unit with_nul[] = {u'x', 0, u'y'};
  PluginString t(with_nul, 3);
  EXPECT_STREQ(t.ToNarrow(), "x");
  EXPECT_EQ(t.NarrowLength(), 1);
}

// Each change to the text drops the cached narrow copy, as NarrowLength 0 shows, and the next
// ToNarrow rebuilds it from the current units.
TEST(PluginStringTest, ChangesDropTheNarrowCopy) {
  PluginString s("abc");
  s.Append(u"d");
  EXPECT_EQ(s.NarrowLength(), 0);
  EXPECT_STREQ(s.ToNarrow(), "abcd");
  s.MakeUpper();
  EXPECT_EQ(s.NarrowLength(), 0);
  EXPECT_STREQ(s.ToNarrow(), "ABCD");
  s.SetAt(0, u'z');
  EXPECT_STREQ(s.ToNarrow(), "zBCD");
}

// These calls leave the text as it was: empty or null appends, SetAt with the unit already there,
// Resize to the current length and trims that find nothing to remove. The cached pointer therefore
// survives unchanged.
TEST(PluginStringTest, NoOpChangesKeepTheNarrowCopy) {
  PluginString s("abc");
  const char* narrow = s.ToNarrow();
  s.Append(u"");
  s.Append(static_cast<const Unit*>(nullptr));
  s.Append(PluginString());
  s.Append("");
  s.SetAt(1, u'b');
  s.Resize(3);
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s.NarrowLength(), 3);
  EXPECT_EQ(s.ToNarrow(), narrow);
  PluginString e("");
  e.Clear();
  EXPECT_STREQ(e.ToNarrow(), "");
}

// Assigning from its own narrow copy passes a pointer into the cache. The test requires that this
// keeps both buffers rather than freeing the cache before it is read.
TEST(PluginStringTest, SelfAssignmentChangesNothing) {
  PluginString s("abc");
  const char* narrow = s.ToNarrow();
  const Unit* text = s.Text();
  PluginString& alias = s;
  s = alias;
  EXPECT_EQ(s.Text(), text);
  EXPECT_EQ(s.ToNarrow(), narrow);
  s = s.ToNarrow();
  EXPECT_EQ(s.Text(), text);
  EXPECT_EQ(s.ToNarrow(), narrow);
  EXPECT_EQ(Units(s), u"abc");
}

// The source lies inside the string being assigned, so it has to be read before the old storage
// goes. s.Text() + 2 on "abcdef" must yield "cdef", and n.ToNarrow() + 1 on "wxyz" must yield
// "xyz".
TEST(PluginStringTest, AssignmentFromTextInsideItself) {
  PluginString s(u"abcdef");
  s = s.Text() + 2;
  EXPECT_EQ(Units(s), u"cdef");
  PluginString n("wxyz");
  n = n.ToNarrow() + 1;
  EXPECT_EQ(Units(n), u"xyz");
  EXPECT_STREQ(n.ToNarrow(), "xyz");
}

// GetAt answers 0 for any index outside 0 to Length() - 1, including negative ones, instead of
// reading out of range.
TEST(PluginStringTest, GetAtOutOfRangeIsZero) {
  PluginString s(u"ab");
  EXPECT_EQ(s.GetAt(0), u'a');
  EXPECT_EQ(s.GetAt(1), u'b');
  EXPECT_EQ(s.GetAt(2), 0);
  EXPECT_EQ(s.GetAt(-1), 0);
}

// SetAt beyond the end grows the string. Index 5 on "ab" gives length 6, with units 2 to 4 set to
// NUL and a terminator at 6. A negative index changes nothing.
TEST(PluginStringTest, SetAtPastTheEndPadsWithNul) {
  PluginString s(u"ab");
  s.SetAt(5, u'x');
  ASSERT_EQ(s.Length(), 6);
  EXPECT_EQ(Units(s), std::u16string(u"ab\0\0\0x", 6));
  EXPECT_EQ(s.Text()[6], 0);
  s.SetAt(-1, u'y');
  EXPECT_EQ(s.Length(), 6);
}

// An appended NUL unit counts toward Length like any other unit. Append('b') with a char adds one
// unit.
TEST(PluginStringTest, AppendUnitGrowsEvenForNul) {
  PluginString s(u"a");
  s.Append(Unit{0});
  EXPECT_EQ(s.Length(), 2);
  s.Append('b');
  EXPECT_EQ(Units(s), std::u16string(u"a\0b", 3));
}

// The four Append forms all build the same string. The byte form goes through the code page, so
// "\xE9" arrives as U+00E9.
TEST(PluginStringTest, AppendForms) {
  PluginString s;
  s.Append(PluginString(u"ab"));
  s.Append(u"cd");
  s.Append(u"efgh", 2);
  s.Append("\xE9");
  EXPECT_EQ(Units(s), u"abcdef\u00E9");
}

// Appending the string to itself doubles "abc" to "abcabc". s.Text() + 4 then points into the
// string's own storage, at "bc", and must be read before that storage is reallocated.
TEST(PluginStringTest, AppendToItself) {
  PluginString s(u"abc");
  s.Append(s);
  EXPECT_EQ(Units(s), u"abcabc");
  s.Append(s.Text() + 4);
  EXPECT_EQ(Units(s), u"abcabcbc");
}

// SysLength of the underlying string equals Length() after an append. Storage is sized to the
// content, with no spare capacity left behind.
TEST(PluginStringTest, StorageHasNoSpareCapacity) {
  PluginString s(u"abc");
  s.Append(u"de");
  EXPECT_EQ(platform::SysLength(const_cast<Unit*>(s.Text())), 5u);
  EXPECT_EQ(s.Text()[5], 0);
}

// A null pointer on either side of + acts as an empty operand, so the result is a copy of the
// other side.
TEST(PluginStringTest, Concatenation) {
  PluginString a(u"ab");
  EXPECT_EQ(Units(a + PluginString(u"cd")), u"abcd");
  EXPECT_EQ(Units(a + u"cd"), u"abcd");
  EXPECT_EQ(Units(u"cd" + a), u"cdab");
  EXPECT_EQ(Units(a + "cd"), u"abcd");
  EXPECT_EQ(Units("cd" + a), u"cdab");
  EXPECT_EQ(Units(a + static_cast<const Unit*>(nullptr)), u"ab");
  EXPECT_EQ(Units(static_cast<const char*>(nullptr) + a), u"ab");
}

// MakeUpper and MakeLower touch only a to z and A to Z, leaving U+00DF, U+00FC and U+00C9 as they
// are. Both return the string, so "  key " trimmed and raised gives "KEY".
TEST(PluginStringTest, CaseChangesOnlyAsciiLetters) {
  PluginString s(u"a\u00DF\u00FCz1");
  s.MakeUpper();
  EXPECT_EQ(Units(s), u"A\u00DF\u00FCZ1");
  PluginString t(u"A\u00C9Z[");
  t.MakeLower();
  EXPECT_EQ(Units(t), u"a\u00C9z[");
  // Calls chain.
  PluginString k(u"  key ");
  EXPECT_EQ(Units(k.Trim().MakeUpper()), u"KEY");
}

// Tab, CR, LF and space are trimmed, but U+00A0 is not white space and stays. A string of blanks
// trims to an empty string that is still allocated.
TEST(PluginStringTest, TrimKeepsNoBreakSpace) {
  PluginString s(u" \t\r\nabc\u00A0 ");
  s.Trim();
  EXPECT_EQ(Units(s), u"abc\u00A0");
  PluginString blanks(u"   ");
  blanks.Trim();
  EXPECT_EQ(blanks.Length(), 0);
  ASSERT_NE(blanks.Text(), nullptr);
}

// A NUL unit is text like any other: trimming neither stops nor cuts at it.
TEST(PluginStringTest, TrimNeverCutsAtANul) {
  // Only the outer spaces go. The '\r' stays because the NUL after it is not white space, so the
  // right trim stops there.
  const Unit text[] = {u' ', u'a', u'\r', 0, u'b', u' '};
  PluginString s(text, 6);
  s.Trim();
  EXPECT_EQ(Units(s), std::u16string(u"a\r\0b", 4));
  // Trimming from the right removes the tab and the space, then stops at the NUL, leaving "a\0"
  // with length 2.
  const Unit blank_after[] = {u'a', 0, u' ', u'\t'};
  PluginString t(blank_after, 4);
  t.Trim();
  EXPECT_EQ(Units(t), std::u16string(u"a\0", 2));
}

// Table for IsWhiteSpace: 0x09 to 0x0D and 0x20 count as space, while neighbours 0x08, 0x0E and
// 0x1C do not. 0x85 and 0xA0 are excluded, 0x2000 and 0x3000 are included, and 0x0100 and 0xFFFF
// are not.
TEST(PluginStringTest, WhiteSpaceClasses) {
  struct Case {
    Unit u;
    bool space;
  };
  const Case cases[] = {
      {0x0009, true},  {0x000A, true},  {0x000B, true},  {0x000C, true},
      {0x000D, true},  {0x0020, true},  {0x0008, false}, {0x000E, false},
      {0x001C, false}, {0x0085, false}, {0x00A0, false}, {u'a', false},
      {0x2000, true},  {0x3000, true},  {0x0100, false}, {0xFFFF, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWhiteSpace(c.u), c.space) << std::hex << c.u;
  }
}

// TrimLeft and TrimRight each work on one end only, using the same class of white space, so U+3000
// and U+2003 are removed.
TEST(PluginStringTest, TrimLeftAndRightSeparately) {
  PluginString s(u"\u3000 x y \u2003");
  s.TrimLeft();
  EXPECT_EQ(Units(s), u"x y \u2003");
  s.TrimRight();
  EXPECT_EQ(Units(s), u"x y");
  PluginString none(u"xy");
  none.TrimLeft().TrimRight();
  EXPECT_EQ(Units(none), u"xy");
}

// Mid treats a negative start as 0 but keeps the count, so Mid(-1,2) is "ab". A start at or past
// the end gives "". A huge count must not overflow, so Mid(3,INT32_MAX) is "def". Left and Right
// clamp counts to 0 and Length.
TEST(PluginStringTest, MidLeftRight) {
  const PluginString s(u"abcdef");
  struct Case {
    const char* what;
    PluginString got;
    const char16_t* want;
  };
  const Case cases[] = {
      {"Mid(2,100)", s.Mid(2, 100), u"cdef"},
      {"Mid(10,2)", s.Mid(10, 2), u""},
      {"Mid(-3)", s.Mid(-3), u"abcdef"},
      {"Mid(-1,2)", s.Mid(-1, 2), u"ab"},
      {"Mid(1,2)", s.Mid(1, 2), u"bc"},
      {"Mid(2)", s.Mid(2), u"cdef"},
      {"Mid(6)", s.Mid(6), u""},
      {"Mid(7)", s.Mid(7), u""},
      {"Mid(0,-4)", s.Mid(0, -4), u""},
      {"Mid(3,INT32_MAX)", s.Mid(3, INT32_MAX), u"def"},
      {"Mid(INT32_MIN)", s.Mid(INT32_MIN), u"abcdef"},
      {"Mid(INT32_MAX)", s.Mid(INT32_MAX), u""},
      {"Left(0)", s.Left(0), u""},
      {"Left(99)", s.Left(99), u"abcdef"},
      {"Left(2)", s.Left(2), u"ab"},
      {"Left(-1)", s.Left(-1), u""},
      {"Right(2)", s.Right(2), u"ef"},
      {"Right(0)", s.Right(0), u""},
      {"Right(6)", s.Right(6), u"abcdef"},
      {"Right(99)", s.Right(99), u"abcdef"},
      {"Right(-1)", s.Right(-1), u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Units(c.got), c.want) << c.what;
    // Every result, the empty ones included, must have allocated text.
    ASSERT_NE(c.got.Text(), nullptr) << c.what;
  }
}

// Find returns -1 for a negative start or no match. Find of a NUL unit returns 6, the terminator's
// index. An empty needle is found at the start only while the start is below Length, so an empty
// string in an empty string gives -1.
TEST(PluginStringTest, FindUnitAndText) {
  const PluginString s(u"abcabc");
  struct Case {
    const char* what;
    std::int32_t got;
    std::int32_t want;
  };
  const Case cases[] = {
      {"c", s.Find(u'c'), 2},
      {"c from 3", s.Find(u'c', 3), 5},
      {"c from 6", s.Find(u'c', 6), -1},
      {"c from -1", s.Find(u'c', -1), -1},
      {"z", s.Find(u'z'), -1},
      {"NUL", s.Find(Unit{0}), 6},
      {"bc", s.Find(PluginString(u"bc")), 1},
      {"bc from 2", s.Find(PluginString(u"bc"), 2), 4},
      {"bc from 5", s.Find(PluginString(u"bc"), 5), -1},
      {"cab", s.Find(PluginString(u"cab")), 2},
      {"abcabcx", s.Find(PluginString(u"abcabcx")), -1},
      {"bc from 7", s.Find(PluginString(u"bc"), 7), -1},
      {"bc from -1", s.Find(PluginString(u"bc"), -1), -1},
      {"empty in abc", PluginString(u"abc").Find(PluginString()), 0},
      {"empty from 2", PluginString(u"abc").Find(PluginString(), 2), 2},
      {"empty from end", PluginString(u"abc").Find(PluginString(), 3), -1},
      {"empty in empty", PluginString().Find(PluginString()), -1},
      {"unit in empty", PluginString().Find(u'a'), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Compare is case-sensitive and yields only -1, 0 or 1. Lowercase sorts after uppercase by unit
// value, and a prefix sorts first.
TEST(PluginStringTest, Compare) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int want;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 1},  {u"ABC", u"abc", -1}, {u"abc", u"abc", 0},
      {u"ab", u"abc", -1},  {u"abc", u"ab", 1},   {u"", u"", 0},
      {u"\uFFFF", u"a", 1},  // unsigned 16-bit comparison
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PluginString(c.a).Compare(c.b), c.want);
    EXPECT_EQ(PluginString(c.a).Compare(PluginString(c.b)), c.want);
  }
  // Up to the first NUL unit only.
  const Unit with_nul[] = {u'a', 0, u'b'};
  // The comparison stops at the first NUL, so {'a', 0, 'b'} compares equal to "a".
  EXPECT_EQ(PluginString(with_nul, 3).Compare(u"a"), 0);
  // A missing text.
  EXPECT_EQ(PluginString().Compare(static_cast<const Unit*>(nullptr)), 0);
  EXPECT_EQ(PluginString(u"x").Compare(static_cast<const Unit*>(nullptr)), 1);
}

TEST(PluginStringTest, CompareNoCaseFoldsOnlyAToZ) {
  EXPECT_EQ(PluginString(u"Plugin_Window").CompareNoCase(u"PLUGIN_WINDOW"), 0);
  EXPECT_NE(PluginString(u"\u00C9").CompareNoCase(u"\u00E9"), 0);
  // The difference of the first folded units that differ.
  EXPECT_EQ(PluginString(u"abc").CompareNoCase(u"ABE"), u'c' - u'e');
  // Both sides fold to lowercase: 'b' minus 'a' is 1.
  EXPECT_EQ(PluginString(u"B").CompareNoCase(u"a"), 1);
  // '_' (0x5F) lies between the cases: folding decides the order.
  EXPECT_EQ(PluginString(u"A").CompareNoCase(u"_"), u'a' - u'_');
  EXPECT_EQ(PluginString(u"ab").CompareNoCase(u"AB"), 0);
  // The shorter side ends first, so the terminator is compared: 'b' minus 0 is u'b'.
  EXPECT_EQ(PluginString(u"ab").CompareNoCase(u"A"), u'b');
  EXPECT_EQ(PluginString(u"abc").CompareNoCase(PluginString(u"ABC")), 0);
  EXPECT_EQ(PluginString().CompareNoCase(static_cast<const Unit*>(nullptr)), 0);
  EXPECT_EQ(PluginString(u"x").CompareNoCase(static_cast<const Unit*>(nullptr)),
            1);
}

// Format replaces the old contents. Here %s takes a UTF-16 string, and %08x zero-pads to eight hex
// digits. A null format leaves an empty but allocated string.
TEST(PluginStringTest, Format) {
  PluginString s(u"old");
  s.Format(u"%s=%d,%08x", u"n", -42, 0xBEEFu);
  EXPECT_EQ(Units(s), u"n=-42,0000beef");
  s.Format(nullptr);
  EXPECT_EQ(s.Length(), 0);
  ASSERT_NE(s.Text(), nullptr);
}

// Lengths chosen on both sides of 100 and 200 cross the points where the formatting buffer is
// enlarged. The final 'y' shows that the last unit is not cut off.
TEST(PluginStringTest, FormatGrowsInStepsWithoutLimit) {
  for (int n : {99, 100, 101, 199, 200, 201, 350, 1000}) {
    std::u16string long_text(static_cast<std::size_t>(n), u'x');
    long_text[static_cast<std::size_t>(n) - 1] = u'y';
    PluginString s;
    s.Format(u"%s", long_text.c_str());
    EXPECT_EQ(Units(s), long_text) << n;
  }
}

// At 250 units the first attempt is too small. The trailing "|7" shows that a later attempt still
// receives every argument in the variadic list.
TEST(PluginStringTest, FormatVPassesArgumentsToEveryAttempt) {
  struct Helper {
    static void Run(PluginString* s, const Unit* format, ...) {
      va_list args;
      va_start(args, format);
      s->FormatV(format, args);
      va_end(args);
    }
  };
  std::u16string long_text(250, u'q');
  PluginString s;
  Helper::Run(&s, u"%s|%d", long_text.c_str(), 7);
  EXPECT_EQ(Units(s), long_text + u"|7");
}

// Detach gives up the system string and leaves s empty but usable. Attach takes a string without
// copying, so t.Text() is the detached pointer itself.
TEST(PluginStringTest, DetachAndAttach) {
  PluginString s("text");
  platform::SysString detached = s.Detach();
  EXPECT_EQ(s.Length(), 0);
  EXPECT_STREQ(s.ToNarrow(), "");
  ASSERT_EQ(platform::SysLength(detached), 4u);
  EXPECT_EQ(std::u16string(detached, 4), u"text");
  s.Append(u"more");
  EXPECT_EQ(Units(s), u"more");
  PluginString t;
  t.Attach(detached);
  EXPECT_EQ(t.Text(), detached);
  EXPECT_EQ(Units(t), u"text");
}

// Resize(5) keeps "abc", sets the length to 5 with a terminator at index 5, and drops the narrow
// copy. Reserve(3) sets the length as well. Buffer() gives writable units and drops the narrow
// copy each time it is called.
TEST(PluginStringTest, ReserveResizeBuffer) {
  PluginString s("abc");
  s.ToNarrow();
  s.Resize(5);
  EXPECT_EQ(s.Length(), 5);
  EXPECT_EQ(s.NarrowLength(), 0);
  EXPECT_EQ(std::u16string(s.Text(), 3), u"abc");
  EXPECT_EQ(s.Text()[5], 0);
  s.Resize(2);
  EXPECT_EQ(Units(s), u"ab");
  s.Reserve(3);
  EXPECT_EQ(s.Length(), 3);
  Unit* buffer = s.Buffer();
  buffer[0] = u'x';
  buffer[1] = u'y';
  buffer[2] = u'z';
  EXPECT_EQ(Units(s), u"xyz");
  EXPECT_STREQ(s.ToNarrow(), "xyz");
  s.Buffer()[0] = u'w';
  EXPECT_STREQ(s.ToNarrow(), "wyz");  // Buffer dropped the old narrow copy
}

// Clear leaves a one-NUL allocated string, not a null one.
TEST(PluginStringTest, ClearKeepsAnAllocatedString) {
  PluginString s(u"abc");
  s.Clear();
  EXPECT_EQ(s.Length(), 0);
  ASSERT_NE(s.Text(), nullptr);
  EXPECT_EQ(s.Text()[0], 0);
}

}  // namespace
}  // namespace pellorin
