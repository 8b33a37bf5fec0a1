#include "ini/rewrite/line_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/format/text_encoding.h"
#include "tests/support/ini/files.h"

namespace pellorin {
namespace {

using testing_files::OpenWith;
using testing_files::ReadBytes;
using testing_files::ReadDecoded;
using testing_files::ScratchFolder;
using testing_files::Span;
using testing_files::Wide;
using testing_files::WriteText;

// Lines that the byte path of plain ASCII lines takes, and lines next to it
// that must take the full path: blanks of every kind around names and "=",
// letter case, keys without "=", section starts and bytes above 0x7F.
const char* const kLines[] = {
    "key=v",
    "  Key = v ",
    "KEY\t=v",
    "key",
    "=v",
    " = v",
    "[Main]",
    " [main] ",
    "[Main",
    "keyx=1",
    "ke=1",
    ";key=1",
    "",
    "   ",
    "\tkey\t",
    "key==",
    "k\x0b"
    "ey=1",
    "key\x0c=1",
    "\xE9key=1",
    "key=\xE9",
    "\xA0key=1",
    "key\xA0=1",
    "[Other]",
    "a=b=c",
    "KeY  =  ",
};

struct Loaded {
  std::vector<std::uint8_t> flags;
  std::string written;
};

// Loads the lines, then writes every kept line back.
Loaded LoadAndWrite(const ScratchFolder& folder, const std::string& bytes,
                    const UnitSpan* key) {
  IniReader in;
  EXPECT_TRUE(OpenWith(in, folder, "in.ini", bytes));
  LineStore store;
  const std::u16string section = u"main";
  EXPECT_TRUE(store.Load(in, Span(section), key));
  in.Close();
  Loaded loaded;
  IniWriter out;
  EXPECT_TRUE(out.Open(Wide(folder.File("out.ini")).c_str()));
  for (std::size_t i = 0; i < store.Count(); ++i) {
    const ClassifiedLine line = store.Line(i);
    loaded.flags.push_back(line.flags);
    out.WriteReadLine(line.bytes, line.count);
  }
  EXPECT_TRUE(out.Finish(false));
  loaded.written = ReadBytes(folder.File("out.ini"));
  return loaded;
}

// What the layout's own rules make of each line, on its decoded text.
Loaded Expected(const ScratchFolder& folder, const std::string& bytes,
                const UnitSpan* key) {
  IniReader in;
  EXPECT_TRUE(OpenWith(in, folder, "in.ini", bytes));
  const std::u16string section = u"main";
  const UnitSpan wanted = Span(section);
  Loaded expected;
  IniWriter out;
  EXPECT_TRUE(out.Open(Wide(folder.File("expected.ini")).c_str()));
  do {
    UnitSpan text = Trim(ReadDecoded(in).text);
    std::uint8_t flags = 0;
    if (text.IsEmpty()) flags |= LineStore::kEmpty;
    if (IsSectionStart(text)) flags |= LineStore::kSectionStart;
    if (IsHeaderOf(text, wanted)) flags |= LineStore::kHeaderMatch;
    if (key != nullptr && NamesEqual(KeyPart(text), *key)) {
      flags |= LineStore::kKeyMatch;
    }
    expected.flags.push_back(flags);
    WriteText(out, text);
  } while (!in.AtEnd());
  EXPECT_TRUE(out.Finish(false));
  expected.written = ReadBytes(folder.File("expected.ini"));
  return expected;
}

// A CR without an LF stays inside its line by the line rules, where the
// system's INI functions end the line: no rewrite may take such a file.
TEST(LineStoreTest, RefusesACrWithoutAnLf) {
  ScratchFolder folder("line-store-cr");
  for (const std::string bytes :
       {"[main]\r\nkey=v\r\r\n", "[main]\r\nkey\r=1\r\n", "[main]\rkey=1",
        "[main]\r\nkey=1\r"}) {
    IniReader in;
    in.WatchLoneCr();  // as a rewrite does
    ASSERT_TRUE(OpenWith(in, folder, "in.ini", bytes));
    LineStore store;
    const std::u16string section = u"main";
    EXPECT_FALSE(store.Load(in, Span(section), nullptr)) << bytes;
    EXPECT_FALSE(in.Faithful()) << bytes;
  }
}

TEST(LineStoreTest, KeepsAndClassifiesEveryLineAsTheLayoutDoes) {
  ScratchFolder folder("line-store");
  std::string bytes;
  for (const char* line : kLines) bytes += std::string(line) + "\r\n";
  const std::u16string keys[] = {u"key", u"KEY", u"", u"a", u"k"};
  for (const std::u16string& k : keys) {
    SCOPED_TRACE(std::string(k.begin(), k.end()));
    const UnitSpan key = Span(k);
    Loaded loaded = LoadAndWrite(folder, bytes, &key);
    Loaded expected = Expected(folder, bytes, &key);
    EXPECT_EQ(loaded.flags, expected.flags);
    EXPECT_EQ(loaded.written, expected.written);
  }
  Loaded loaded = LoadAndWrite(folder, bytes, nullptr);
  Loaded expected = Expected(folder, bytes, nullptr);
  EXPECT_EQ(loaded.flags, expected.flags);
  EXPECT_EQ(loaded.written, expected.written);
  // A line for each line of the file, and the empty one after its last line
  // end.
  EXPECT_EQ(loaded.flags.size(), sizeof kLines / sizeof kLines[0] + 1);
}

TEST(LineStoreTest, LongLinesAcrossReadBlocksKeepTheirBytes) {
  ScratchFolder folder("line-store-long");
  // Lines longer than eight bytes and than a read block, with blanks at
  // both ends, so that every word-at-a-time path meets its tail.
  std::string bytes;
  for (std::size_t n : {7u, 8u, 9u, 15u, 16u, 17u, 70000u, 2000000u}) {
    bytes +=
        "  key" + std::string(n, 'x') + " = " + std::string(n, 'v') + " \r\n";
  }
  bytes += "  key = tail\xE9  \r\n";
  const std::u16string k = u"key";
  const UnitSpan key = Span(k);
  Loaded loaded = LoadAndWrite(folder, bytes, &key);
  Loaded expected = Expected(folder, bytes, &key);
  EXPECT_EQ(loaded.flags, expected.flags);
  EXPECT_EQ(loaded.written, expected.written);
  EXPECT_EQ(loaded.flags[8], LineStore::kKeyMatch);
}

// Writes the kept lines of bytes, loaded against section "main" and key
// "key", to a file and returns its bytes.
std::string KeptLines(const ScratchFolder& folder, const std::string& bytes,
                      bool to_utf16) {
  IniReader in;
  EXPECT_TRUE(OpenWith(in, folder, "in.ini", bytes));
  LineStore store;
  const std::u16string section = u"main";
  const std::u16string k = u"key";
  const UnitSpan key = Span(k);
  EXPECT_TRUE(store.Load(in, Span(section), &key, to_utf16));
  in.Close();
  IniWriter out;
  EXPECT_TRUE(out.Open(Wide(folder.File("out.ini")).c_str()));
  out.SetEncoding(to_utf16 ? IniEncoding::kUtf16Le : in.Encoding());
  for (std::size_t i = 0; i < store.Count(); ++i) {
    const ClassifiedLine line = store.Line(i);
    out.WriteReadLine(line.bytes, line.count);
  }
  EXPECT_TRUE(out.Finish(false));
  return ReadBytes(folder.File("out.ini"));
}

TEST(LineStoreTest, UnmarkedUtf8LinesKeepTheirBytesTrimmed) {
  ScratchFolder folder("line-store-utf8");
  // U+3000 is white space; E9 begins no UTF-8 sequence and stays as it is.
  EXPECT_EQ(KeptLines(folder,
                      "[Main]\r\n\xE3\x80\x80key = Gr\xC3\xB6\xC3\x9F"
                      "e\xE3\x80\x80\r\n \xE9t\xE9 \r\n",
                      false),
            "[Main]\r\nkey = Gr\xC3\xB6\xC3\x9F"
            "e\r\n\xE9t\xE9\r\n\r\n");
}

TEST(LineStoreTest, ConversionToUtf16KeepsEveryCharacter) {
  ScratchFolder folder("line-store-utf16");
  // Windows-1252: E9 is U+00E9, 80 U+20AC.
  const std::string converted = KeptLines(
      folder, "  [Main] \r\nkey = \x80 \r\nx=\xE9\r\nplain=1\r\n", true);
  std::string expected = "\xFF\xFE";
  for (char16_t u : std::u16string(
           u"[Main]\r\nkey = \u20AC\r\nx=\u00E9\r\nplain=1\r\n\r\n")) {
    expected += static_cast<char>(u & 0xFF);
    expected += static_cast<char>(u >> 8);
  }
  EXPECT_EQ(converted, expected);
}

}  // namespace
}  // namespace pellorin
