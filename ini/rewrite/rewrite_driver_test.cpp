/*
 * Tests two parts of the rewrite driver: how LineSink holds back empty lines, and whether
 * KeepsReading says a writer's bytes would read the same way as the file that was read. Each case
 * writes through a real IniWriter into a scratch folder and compares the bytes on disk. The second
 * test also runs a dry writer beside the real one. The dry writer must give the same answer and
 * leave no file.
 */
#include "ini/rewrite/rewrite_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/ini/files.h"

namespace pellorin {
namespace {

using testing_files::OpenWith;
using testing_files::ReadBytes;
using testing_files::ReadDecoded;
using testing_files::ScratchFolder;
using testing_files::Wide;

// Empty lines wait for a line after them; those still waiting at the end
// of the file's lines go, and what the walk adds after it comes without
// them.
TEST(RewriteDriverTest, EmptyLinesWaitForALineAfterThem) {
  // Each case drives one fresh sink with its step letters and expects exactly the bytes in written
  // to reach out.ini.
  const struct {
    const char* name;
    // e empty, l line, n own line, p plain lines copied in, t none taken,
    // . end
    const char* steps;
    // Every emitted line ends in CRLF, so each empty line that is kept shows up as a bare "\r\n".
    std::string written;
  } cases[] = {
      {"empty lines before a line", "eelel.", "\r\n\r\nl\r\n\r\nl\r\n"},
      {"trailing empty lines go", "lee.", "l\r\n"},
      {"an own line after the end comes without them", "lee.n", "l\r\nn=1\r\n"},
      {"an own line before the end takes them along", "leen.",
       "l\r\n\r\n\r\nn=1\r\n"},
      {"plain lines take them along", "eep.", "\r\n\r\np=1\r\nq=2\r\n"},
      {"plain lines none of which is taken leave them waiting", "etl.",
       "\r\nl\r\n"},
      {"and at the end, they go", "et.", ""},
      {"only empty lines", "eee.", ""},
  };
  // A new folder, writer and sink for each case, so that lines still waiting from one case never
  // reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("driver-sink");
    IniWriter writer;
    ASSERT_TRUE(writer.Open(Wide(folder.File("out.ini")).c_str()));
    LineSink out(writer);
    for (const char* step = c.steps; *step != 0; ++step) {
      switch (*step) {
        case 'e':
          out.Empty();
          break;
        case 'l':
          out.Line("l", 1);
          break;
        case 'n':
          out.NewLine("n=1");
          break;
        case 'p':
        case 't': {
          // The callback gets 16 bytes of space. It puts the plain lines there and reports their
          // length in *written, and it returns how many input bytes it consumed. For 'p' that is
          // 10 bytes written for 12 consumed; for 't' it returns 0, meaning none taken, which
          // leaves the empty lines waiting.
          const std::size_t taken = out.TrimmedLines(
              16, [&](char* space, std::size_t* written) -> std::size_t {
                if (*step == 't') return 0;
                std::memcpy(space, "p=1\r\nq=2\r\n", 10);
                *written = 10;
                return 12;  // (the input's indents are left out)
              });
          // The sink hands back the callback's consumed count unchanged: 12 for 'p' and 0 for 't'.
          EXPECT_EQ(taken, *step == 'p' ? 12u : 0u);
          break;
        }
        // The '.' step, and any letter not listed above, ends the lines.
        default:
          out.EndOfLines();
          break;
      }
    }
    EXPECT_TRUE(out.Ok());
    EXPECT_TRUE(writer.Finish(false));
    EXPECT_EQ(ReadBytes(folder.File("out.ini")), c.written);
  }
}

// How the bytes a rewrite writes would read, against how the file read.
TEST(RewriteDriverTest, KeepsReadingOnlyWhereTheNewTextReadsAsTheOld) {
  // The read field is the whole content of in.ini, written is one line with its CRLF, and keeps is
  // the answer expected from both writers.
  struct Case {
    const char* name;
    std::string read;
    std::string written;
    bool keeps;
  };
  // The first six cases keep reading. An all-ASCII file accepts a code-page line, but not a UTF-8
  // one. In the last three, the written line's bytes above ASCII are of another kind than the read
  // file's.
  const Case cases[] = {
      {"code page, code page", "x=\xE9\r\n", "y=\xE9\r\n", true},
      {"UTF-8, UTF-8", "x=\xC3\xA9\r\n", "y=\xC3\xA9\r\n", true},
      {"code page, no byte above ASCII left", "x=\xE9\r\n", "y=1\r\n", true},
      {"UTF-8, no byte above ASCII left", "x=\xC3\xA9\r\n", "y=1\r\n", true},
      {"ASCII, code page", "x=1\r\n", "y=\xE9\r\n", true},
      {"ASCII, ASCII", "x=1\r\n", "y=1\r\n", true},
      {"code page, UTF-8", "x=\xE9\r\ny=\xC3\xA9\r\n", "y=\xC3\xA9\r\n", false},
      {"UTF-8, code page", "x=\xC3\xA9\r\ny=\xE9\r\n", "y=\xE9\r\n", false},
      {"ASCII, UTF-8", "x=1\r\n", "y=\xC3\xA9\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("driver-keeps-reading");
    IniReader in;
    // OpenWith puts the case's read bytes in in.ini and opens the reader on it; every line is then
    // read so that the reader has seen the whole file.
    ASSERT_TRUE(OpenWith(in, folder, "in.ini", c.read));
    while (!in.AtEnd()) ReadDecoded(in);
    IniWriter out;
    ASSERT_TRUE(out.Open(Wide(folder.File("out.ini")).c_str()));
    IniWriter dry;
    // The dry writer takes an encoding but no path, and it must create nothing.
    dry.OpenDry(IniEncoding::kAnsi);
    for (IniWriter* writer : {&out, &dry}) {
      EXPECT_TRUE(
          writer->WriteReadLine(c.written.data(), c.written.size() - 2));
    }
    EXPECT_EQ(KeepsReading(in, out), c.keeps);
    EXPECT_EQ(KeepsReading(in, dry), c.keeps);
    EXPECT_TRUE(out.Finish(false));
    EXPECT_TRUE(dry.Finish(false));
    EXPECT_EQ(ReadBytes(folder.File("out.ini")), c.written);
    // Only in.ini and out.ini may be in the folder.
    EXPECT_EQ(testing_files::EntriesIn(folder.Path()), 2u)
        << "the dry writer wrote nothing";
  }
}

}  // namespace
}  // namespace pellorin
