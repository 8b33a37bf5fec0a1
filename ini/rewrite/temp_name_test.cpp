// The names of temporary files, and the rule that finds them again: the
// names on disk are fixed (leftovers of older versions must be found), so
// the expected names here are written out, hashes included.
#include "ini/rewrite/temp_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pellorin {
namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return out;
}

std::u16string Repeat(const std::u16string& text, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(TempNameTest, NamedBesideItsTargetInTheLongOrTheShortForm) {
  // The long form while ".<leaf>.~pel-" and the unique part fit in 255
  // bytes of UTF-8: 219 ASCII units do, 220 do not; 108 two-byte letters
  // (and ".ini") do not either, though their 112 units would.
  const std::u16string fits = Repeat(u"n", 215) + u".ini";
  const std::u16string too_long = Repeat(u"n", 216) + u".ini";
  const std::u16string wide_fits = Repeat(u"\u00e9", 107) + u".ini";
  const std::u16string wide_too_long = Repeat(u"\u00e9", 108) + u".ini";
  struct Case {
    std::u16string target;
    std::uint32_t pid;
    std::uint32_t n;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"C:\\data\\app.ini", 0x1a2b, 3, u"C:\\data\\.app.ini.~pel-1a2b-3.tmp"},
      {u"/srv/x/app.ini", 0xffffffffu, 0x10,
       u"/srv/x/.app.ini.~pel-ffffffff-10.tmp"},
      {u"app.ini", 1, 0, u".app.ini.~pel-1-0.tmp"},
      {u"a/b\\app.ini", 2, 2, u"a/b\\.app.ini.~pel-2-2.tmp"},
      {u"d/" + fits, 2, 2, u"d/." + fits + u".~pel-2-2.tmp"},
      {u"d/" + too_long, 2, 2, u"d/.~pel-80e336ab4b461321.2-2.tmp"},
      {u"d/" + wide_fits, 2, 2, u"d/." + wide_fits + u".~pel-2-2.tmp"},
      {u"d/" + wide_too_long, 2, 2, u"d/.~pel-a9d30674ba6dad6d.2-2.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.target));
    const std::u16string name = TempNameFor(c.target, c.pid, c.n);
    EXPECT_EQ(Narrow(name), Narrow(c.expected));
    EXPECT_EQ(name, c.expected);
    // Found again as the target's, and as no other file's.
    std::u16string folder, leaf, name_folder, name_leaf;
    SplitTargetPath(c.target, &folder, &leaf);
    SplitTargetPath(name, &name_folder, &name_leaf);
    EXPECT_EQ(name_folder, folder);
    EXPECT_TRUE(IsTempNameOf(name_leaf, leaf));
    EXPECT_FALSE(IsTempNameOf(name_leaf, u"x" + leaf));
  }
}

TEST(TempNameTest, LeftoversOfTheTargetMatchAndNothingElse) {
  const std::u16string leaf = u"app.ini";
  const std::u16string matching[] = {
      u".app.ini.~pel-1a2b-3.tmp",
      u".app.ini.~pel-ff-10.tmp",
      // Older native versions counted in 64 bits.
      u".app.ini.~pel-12345678-123456789abcdef0.tmp",
      // The short form, by any process.
      u".~pel-a1042f7b853887c0.4d2-7.tmp",
  };
  for (const std::u16string& name : matching) {
    EXPECT_TRUE(IsTempNameOf(name, leaf)) << Narrow(name);
  }
  const std::u16string others[] = {
      u".other.ini.~pel-1-1.tmp",         // another file's
      u".~pel-bf90bf0c7125bef1.1-1.tmp",  // another file's, short
      u".pp.ini.~pel-1-1.tmp",            // a leaf that ends like it
      u".xapp.ini.~pel-1-1.tmp",
      u".app.ini.~pel-x1-1.tmp",  // not a number of ours
      u".app.ini.~pel-A-1.tmp",   // upper-case hex: not ours
      u".app.ini.~pel-1.tmp",     // one number
      u".app.ini.~pel--1.tmp",    // an empty number
      u".app.ini.~pel-1-.tmp",
      u".app.ini.~pel-.tmp",
      u".app.ini.~pel-1-1.tmp.bak",  // more after the end
      u".app.ini.~pel-1-1.TMP",
      u"app.ini.~pel-1-1.tmp",         // no leading dot
      u".APP.INI.~pel-1-1.tmp",        // another spelling
      u".app.ini.~pel-lock",           // the lock file beside it
      u".~pel-a1042f7b853887c0.lock",  // its short form
      u".~pel-a1042f7b853887c0.1-1",   // no end
      u"app.ini",
      u"",
  };
  for (const std::u16string& name : others) {
    EXPECT_FALSE(IsTempNameOf(name, leaf)) << Narrow(name);
  }
}

// A lone surrogate has no UTF-8 form: a system storing UTF-8 names gives
// it back as U+FFFD. Both spellings are the target's.
TEST(TempNameTest, ALoneSurrogateMatchesAsStoredAndAsGiven) {
  const std::u16string leaf = u"a\xD800.ini";
  EXPECT_TRUE(IsTempNameOf(u".a\xD800.ini.~pel-1-1.tmp", leaf));
  EXPECT_TRUE(IsTempNameOf(u".a\xFFFD.ini.~pel-1-1.tmp", leaf));
  EXPECT_FALSE(IsTempNameOf(u".a\xFFFD.ini.~pel-1-1.tmp", u"a.ini"));
  // A pair is no lone surrogate: it stays as it is.
  const std::u16string pair = u"a\xD83D\xDE00.ini";
  EXPECT_TRUE(IsTempNameOf(u".a\xD83D\xDE00.ini.~pel-1-1.tmp", pair));
  EXPECT_FALSE(IsTempNameOf(u".a\xFFFD\xFFFD.ini.~pel-1-1.tmp", pair));
}

}  // namespace
}  // namespace pellorin
