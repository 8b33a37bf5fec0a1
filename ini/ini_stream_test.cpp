/*
 * Checks IniStream end to end through files written into scratch folders. ReadAll writes the given
 * bytes, opens them for reading and collects every line up to the one at which AtEnd turns true,
 * so the line and end-of-input rules are compared as whole sequences. Further tests cover lines
 * that cross read blocks, conversion of whole lines from the code page, NUL reporting, opens that
 * must fail, and writing with CR LF followed by a read back.
 */
#include "ini/ini_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/ini_test_files.h"

namespace pellorin {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

// Each unit below 0x80 becomes its byte and any other becomes '?', so expected lines can be plain
// strings; the code page test looks at the units directly instead.
std::string Narrow(UnitSpan text) {
  std::string out;
  for (std::int32_t i = 0; i < text.size; ++i) {
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  }
  return out;
}

// Every line a reading loop sees, up to the one at which the end is reached.
std::vector<std::string> ReadAll(const std::string& bytes) {
  ScratchFolder folder("stream-read");
  WriteBytes(folder.File("f.ini"), bytes);
  IniStream in;
  EXPECT_TRUE(in.OpenForReading(Wide(folder.File("f.ini")).c_str()));
  std::vector<std::string> lines;
  // A do-while, because a line is read before AtEnd is asked: a zero-byte file must still yield
  // its one empty line. The cap of 100000 ends a stream that never reaches its end; the largest
  // case here yields 40002 lines.
  do {
    lines.push_back(Narrow(in.ReadLine().text));
  } while (!in.AtEnd() && lines.size() < 100000);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(IniStreamTest, LineAndEndOfInputRules) {
  // Lines of 511 and 2000 bytes check that a long line comes back whole and that the line after it
  // still follows.
  const std::string long511(511, 'x');
  const std::string long2000 = "k=" + std::string(1998, 'v');
  // Each case lists every line the loop sees. A "b" directly before 0x1A is a last line without a
  // line end and brings no empty line, while a CR LF before 0x1A brings one; in the NUL case the
  // text after the NUL is lost but the line boundary stays.
  const ReadCase cases[] = {
      {"no final line end", "a=1", {"a=1"}},
      {"final CR LF gives one more empty line", "a=1\r\n", {"a=1", ""}},
      {"zero bytes give one empty line", "", {""}},
      {"LF alone ends a line", "a\nb\n", {"a", "b", ""}},
      {"lone CR stays", "a\rb\r\n", {"a\rb", ""}},
      {"only the CR before LF goes", "a\r\r\nb", {"a\r", "b"}},
      {"Ctrl-Z ends the input",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"Ctrl-Z after a line end",
       "a\r\n\x1A"
       "b",
       {"a", ""}},
      {"511-byte line", long511 + "\r\nz", {long511, "z"}},
      {"2000-byte line", long2000 + "\r\n", {long2000, ""}},
      {"NUL ends a line's text", std::string("a\0b\r\nc", 6), {"a", "c"}},
  };
  // Every case writes its own file through ReadAll; the name tags a failing case.
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
  }
}

TEST(IniStreamTest, LinesAcrossBlockBoundariesReadWhole) {
  // Lines of many lengths, so that line ends (and CR LF pairs) fall on
  // every position of the read blocks; plus one line longer than a block.
  std::string bytes;
  std::vector<std::string> expected;
  // i % 97 gives 97 padding lengths, and the growing key number adds more, so line ends land on
  // many offsets of a block.
  for (int i = 0; i < 40000; ++i) {
    std::string line = "key" + std::to_string(i) + "=" +
                       std::string(static_cast<std::size_t>(i % 97), 'v');
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  std::string huge(3 * 1024 * 1024 + 7, 'h');
  bytes += huge + "\r\n";
  expected.push_back(huge);
  // The final CR LF after the huge line yields one more empty line.
  expected.push_back("");
  EXPECT_EQ(ReadAll(bytes), expected);
}

TEST(IniStreamTest, WholeLinesConvertFromTheCodePage) {
  ScratchFolder folder("stream-cp");
  // 0xE9 is U+00E9 and 0x80 U+20AC in Windows-1252; a no-break space stays.
  WriteBytes(folder.File("f.ini"), std::string("k=\xE9\x80\xA0\r\n"));
  IniStream in;
  ASSERT_TRUE(in.OpenForReading(Wide(folder.File("f.ini")).c_str()));
  IniLine line = in.ReadLine();
  EXPECT_FALSE(line.ascii);
  // 5 units: 'k', '=' and one unit for each of the three bytes above 0x7F.
  ASSERT_EQ(line.text.size, 5);
  EXPECT_EQ(line.text[2], u'\u00E9');
  EXPECT_EQ(line.text[3], u'\u20AC');
  EXPECT_EQ(line.text[4], u'\u00A0');
  EXPECT_EQ(Trim(line.text).size, 5) << "U+00A0 is no white space";
}

TEST(IniStreamTest, NulBytesAreReported) {
  ScratchFolder folder("stream-nul");
  WriteBytes(folder.File("clean.ini"), "a=1\r\n");
  WriteBytes(folder.File("zero.ini"), std::string("a=1\r\nb\0=2\r\n", 11));
  // Both files are read to their end; only zero.ini holds a NUL, inside its second line, so SawNul
  // must be true just for it, while ReadFailed stays false for both.
  for (const char* leaf : {"clean.ini", "zero.ini"}) {
    IniStream in;
    ASSERT_TRUE(in.OpenForReading(Wide(folder.File(leaf)).c_str()));
    while (!in.AtEnd()) in.ReadLine();
    EXPECT_EQ(in.SawNul(), std::string(leaf) == "zero.ini") << leaf;
    EXPECT_FALSE(in.ReadFailed());
  }
}

TEST(IniStreamTest, MissingFileAndEmptyPathOpenNothing) {
  ScratchFolder folder("stream-open");
  IniStream in;
  // An absent file and an empty path both fail; OpenIniStream gives null for an empty PluginString
  // in either mode.
  EXPECT_FALSE(in.OpenForReading(Wide(folder.File("absent.ini")).c_str()));
  EXPECT_FALSE(in.OpenForReading(u""));
  EXPECT_FALSE(in.OpenForWriting(u""));
  EXPECT_EQ(OpenIniStream(PluginString(), "rt"), nullptr);
  EXPECT_EQ(OpenIniStream(PluginString(), "wt"), nullptr);
}

TEST(IniStreamTest, WritingEndsEveryLineInCrLf) {
  ScratchFolder folder("stream-write");
  std::u16string path = Wide(folder.File("out.ini"));
  std::unique_ptr<IniStream> out =
      OpenIniStream(PluginString(path.c_str()), "wt");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(WriteIniLine(*out, PluginString(u"[A]")));
  // The LF inside the text comes out as CR LF, splitting it into two lines on disk.
  EXPECT_TRUE(WriteIniLine(*out, PluginString(u"k=two\nlines")));
  EXPECT_TRUE(WriteIniLine(*out, PluginString(u"")));
  // Outside the code page: the system's default character.
  EXPECT_TRUE(WriteIniLine(*out, PluginString(u"z=\u00E9\u4E00")));
  // No sync: Finish still writes the buffer and closes, so the bytes can be read back at once.
  EXPECT_TRUE(out->Finish(false));
  EXPECT_EQ(ReadBytes(folder.File("out.ini")),
            "[A]\r\nk=two\r\nlines\r\n\r\nz=\xE9?\r\n");

  std::unique_ptr<IniStream> in =
      OpenIniStream(PluginString(path.c_str()), "rt");
  ASSERT_NE(in, nullptr);
  // Read back, the first line is "[A]", and with more lines after it AtEnd is still false.
  EXPECT_EQ(ReadIniLine(*in).Compare(u"[A]"), 0);
  EXPECT_FALSE(in->AtEnd());
}

}  // namespace
}  // namespace pellorin
