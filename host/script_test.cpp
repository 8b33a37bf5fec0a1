/*
 * Checks the script reader end to end: word splitting with quotes and comments, line numbering
 * across skipped lines, each encoding ScriptUtf8 accepts with and without a byte-order mark, and
 * the exact error text for a bad line. The inputs are raw byte strings, so the tests see the bytes
 * an editor would write.
 */
#include "host/script.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The cases cover blanks and tabs, quotes inside a word, a doubled quote as a literal quote, an
// empty quoted value, and a "#" that comments out a line only before its first word.
TEST(ScriptTest, SplitsWordsWithQuotes) {
  const struct {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"getVal path=C:\\a.ini key=x", {"getVal", "path=C:\\a.ini", "key=x"}},
      {"  \tsetVal   value=\"a b\"  ", {"setVal", "value=a b"}},
      {"setVal \"value=say \"\"hi\"\"\"", {"setVal", "value=say \"hi\""}},
      {"setVal value=\"\"", {"setVal", "value="}},
      {"", {}},
      {"   # a comment", {}},
      {"setVal value=#1", {"setVal", "value=#1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(SplitScriptLine(c.line, &words, &error)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string error;
  // An unclosed quote fails the whole line, with this exact message.
  EXPECT_FALSE(SplitScriptLine("setVal value=\"open", &words, &error));
  EXPECT_EQ(error, "a double quote is not closed");
}

TEST(ScriptTest, ReadsEveryCommandBeforeRunningAny) {
  std::vector<Command> commands;
  std::string error;
  // A UTF-8 mark, a CRLF line, a blank line and a comment line: the mark and the CR are stripped,
  // and only two commands remain.
  ASSERT_TRUE(
      ReadScript("\xEF\xBB\xBFgetVal a=1\r\n\n# note\n--async enumKeys b=2\n",
                 &commands, &error))
      << error;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].name, "getVal");
  EXPECT_EQ(commands[0].line, "getVal a=1");
  EXPECT_EQ(commands[0].line_number, 1);
  // 4, not 2, because the blank line and the comment line are counted.
  EXPECT_EQ(commands[1].line_number, 4);
  EXPECT_FALSE(commands[0].async);
  EXPECT_EQ(commands[1].name, "enumKeys");
  EXPECT_TRUE(commands[1].async);
  EXPECT_EQ(commands[1].params, (std::vector<Parameter>{{"b", "2"}}));
}

// The forms in which editors save a script; each holds the same two lines,
// "getVal key=Größe" and "enumKeys".
TEST(ScriptTest, ReadsUtf8AndUtf16WithTheirMarks) {
  const std::string utf8 =
      "getVal key=Gr\xC3\xB6\xC3\x9F"
      "e\r\nenumKeys\r\n";
  // Both UTF-16 forms are built unit by unit from the same text, low byte first for le and high
  // byte first for be, each after its own mark.
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u :
       std::u16string(u"getVal key=Gr\u00f6\u00dfe\r\nenumKeys\r\n")) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  // All four forms must yield the same commands and the same UTF-8 value, so the non-ASCII letters
  // survive every decoding.
  for (const std::string& text : {utf8, "\xEF\xBB\xBF" + utf8, le, be}) {
    std::vector<Command> commands;
    std::string error;
    ASSERT_TRUE(ReadScript(text, &commands, &error)) << error;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].name, "getVal");
    EXPECT_EQ(commands[0].params, (std::vector<Parameter>{{"key",
                                                           "Gr\xC3\xB6\xC3\x9F"
                                                           "e"}}));
    EXPECT_EQ(commands[1].name, "enumKeys");
  }
}

// Without a mark: UTF-16 in either byte order is told by its NUL bytes, and
// what is not valid UTF-8 is in the code page (Windows-1252 here, as under
// Wine), as the library reads an INI file.
TEST(ScriptTest, ReadsScriptsWithoutAMark) {
  // Without a mark the byte order must come from the NULs. Every ASCII unit and the é put their
  // NUL in the high byte, while U+4E00 puts it in the low byte, so one side holds 19 NULs and the
  // other 1, well past the four-to-one margin.
  std::string le, be;
  for (char16_t u : std::u16string(u"setVal value=Caf\u00e9\u4e00\r\n")) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  const std::string cafe_cjk = "Caf\xC3\xA9\xE4\xB8\x80";
  // The first two byte strings are not valid UTF-8 and go through the code page; the third is
  // valid UTF-8 and is kept as it stands.
  const struct {
    std::string bytes;
    std::string value;
  } cases[] = {
      {"setVal value=Caf\xE9\r\n", "Caf\xC3\xA9"},        // code page
      {"setVal value=\x80\x9F\r\n", "\xE2\x82\xAC\xC5\xB8"},  // 1252 only
      {"setVal value=Caf\xC3\xA9\r\n", "Caf\xC3\xA9"},    // UTF-8
      {le, cafe_cjk},
      {be, cafe_cjk},
  };
  for (const auto& c : cases) {
    std::vector<Command> commands;
    std::string error;
    ASSERT_TRUE(ReadScript(c.bytes, &commands, &error)) << error;
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "setVal");
    EXPECT_EQ(commands[0].params, (std::vector<Parameter>{{"value", c.value}}));
  }
  std::vector<Command> commands;
  std::string error;
  // 13 bytes is an odd length, and the two NULs at offsets 3 and 4 fall one on each side, so
  // neither UTF-16 reading holds and the script is refused.
  EXPECT_FALSE(ReadScript(std::string("get\0\0Val a=1\n", 13), &commands, &error));
  EXPECT_EQ(error,
            "the script holds NUL bytes but is not UTF-16 without a "
            "byte-order mark either; save it as UTF-8, or as UTF-16 with its "
            "mark");
}

// Line numbers count the blank first line. An unknown option in a script line is worded as coming
// before a command, and options with no command fail on their own.
TEST(ScriptTest, AnErrorNamesItsLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"getVal a=1\ngetVal b\n",
       "script line 2: parameter 'b' has no '=' (write name=value)"},
      {"\n--bogus getVal\n",
       "script line 2: unknown option --bogus before a command"},
      {"--async\n", "script line 1: no command given"},
      {"setVal v=\"x\n", "script line 1: a double quote is not closed"},
  };
  for (const auto& c : cases) {
    std::vector<Command> commands;
    std::string error;
    EXPECT_FALSE(ReadScript(c.text, &commands, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace host
