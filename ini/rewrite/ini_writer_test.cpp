/*
 * Checks IniWriter against files on disk: each test opens an output in a scratch folder, writes
 * lines, calls Finish and compares the file's bytes, and one test reads the result back through
 * FileSource and IniReader.
 */
#include "ini/rewrite/ini_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/plugin_string.h"
#include "ini/format/file_source.h"
#include "ini/format/ini_reader.h"
#include "ini/format/text_encoding.h"
#include "tests/support/ini/files.h"
#include "tests/support/ini/rewrite_inputs.h"

namespace pellorin {
namespace {

using rewrite_inputs::Utf16;
using testing_files::Marked;
using testing_files::ReadBytes;
using testing_files::ReadDecoded;
using testing_files::ScratchFolder;
using testing_files::Span;
using testing_files::Wide;
using testing_files::WriteText;

// An empty literal path and a default PluginString's text both fail to open.
TEST(IniWriterTest, EmptyPathOpensNothing) {
  IniWriter out;
  EXPECT_FALSE(out.Open(u""));
  EXPECT_FALSE(out.Open(PluginString().Text()));
}

TEST(IniWriterTest, WritingEndsEveryLineInCrLf) {
  ScratchFolder folder("writer-crlf");
  std::u16string path = Wide(folder.File("out.ini"));
  IniWriter out;
  ASSERT_TRUE(out.Open(path.c_str()));
  EXPECT_TRUE(WriteText(out, Span(u"[A]")));
  // The LF splits the text into two lines, each ended by CR LF.
  EXPECT_TRUE(WriteText(out, Span(u"k=two\nlines")));
  // Empty text still writes one line end.
  EXPECT_TRUE(WriteText(out, Span(u"")));
  // Outside the code page: the system's default character.
  EXPECT_TRUE(WriteText(out, Span(u"z=\u00E9\u4E00")));
  EXPECT_TRUE(out.Finish(false));
  EXPECT_EQ(ReadBytes(folder.File("out.ini")),
            "[A]\r\nk=two\r\nlines\r\n\r\nz=\xE9?\r\n");

  FileSource file;
  ASSERT_TRUE(file.Open(path.c_str()));
  IniReader in;
  in.Begin(file);
  // Read back, the first decoded line is "[A]" without its CR LF, and more lines follow.
  const UnitSpan first = ReadDecoded(in).text;
  EXPECT_EQ(std::u16string(first.data, static_cast<std::size_t>(first.size)),
            u"[A]");
  EXPECT_FALSE(in.AtEnd());
}

TEST(IniWriterTest, WritingInAMarkedEncoding) {
  for (IniEncoding encoding :
       {IniEncoding::kUtf8, IniEncoding::kUtf16Le, IniEncoding::kUtf16Be}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    ScratchFolder folder("writer-marked");
    IniWriter out;
    ASSERT_TRUE(out.Open(Wide(folder.File("out.ini")).c_str()));
    out.SetEncoding(encoding);
    // Text given as UTF-16 is encoded into the chosen encoding, its LF becomes CR LF and the
    // astral character stays whole.
    EXPECT_TRUE(WriteText(out, Span(u"\u540D=two\nlines\U0001F600")));
    std::string read_back;
    EncodeText(Span(u"[Gr\u00F6\u00DFe]"), encoding, &read_back);
    // WriteReadLine takes bytes already in the output's encoding, so this line must come out
    // unchanged.
    EXPECT_TRUE(out.WriteReadLine(read_back.data(), read_back.size()));
    EXPECT_TRUE(out.Finish(false));
    EXPECT_EQ(ReadBytes(folder.File("out.ini")),
              Marked(u"\u540D=two\r\nlines\U0001F600\r\n[Gr\u00F6\u00DFe]\r\n",
                     encoding));
  }
  // UTF-16 text whose bytes hold 0x0A is no line end.
  EXPECT_EQ(Utf16(u"\u0A0A", false), "\xFF\xFE\x0A\x0A");
  ScratchFolder folder("writer-lf-bytes");
  IniWriter out;
  ASSERT_TRUE(out.Open(Wide(folder.File("out.ini")).c_str()));
  out.SetEncoding(IniEncoding::kUtf16Be);
  EXPECT_TRUE(WriteText(out, Span(u"\u0A0A\u000A")));
  EXPECT_TRUE(out.Finish(false));
  EXPECT_EQ(ReadBytes(folder.File("out.ini")), Utf16(u"\u0A0A\r\n\r\n", true));
}

}  // namespace
}  // namespace pellorin
