// setVal's walk under the two drivers, against each other: the one that
// holds every line before it writes (the original form, kept for rewrites
// in place) and the one that writes each line as it reads it. For every input
// they must leave the same bytes and return the same code; a refused input
// leaves the file as it was and no temporary file behind. Then the handler
// itself on the inputs that must never be written part-way.
#include "ini/commands/set_val.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/format/text_encoding.h"
#include "ini/rewrite/safe_rewrite.h"
#include "library/module.h"
#include "pellorin.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"
#include "tests/support/ini/read_back.h"
#include "tests/support/ini/rewrite_inputs.h"

namespace pellorin {
namespace {

using rewrite_inputs::Bytes;
using rewrite_inputs::LargeFile;
using rewrite_inputs::Utf16;
using testing_dispatch::RunCommand;
using testing_files::EntriesIn;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Span;
using testing_files::Wide;
using testing_files::WriteBytes;

// One setVal request as the handler passes it on: section and key trimmed,
// and whether the handler converts the file to UTF-16LE.
struct Request {
  std::u16string section;
  std::u16string key;
  std::u16string value;
  bool to_utf16 = false;
};

bool IsAscii(const std::u16string& text) {
  for (char16_t u : text) {
    if (u >= 0x80) return false;
  }
  return true;
}

using Result = rewrite_inputs::WalkResult;

// Runs one walk on a copy of bytes; streaming: through a temporary file
// opened by BeginReplacing, else by holding every line first.
Result RunWalk(const ScratchFolder& folder, const std::string& leaf,
               const std::string& bytes, const Request& request,
               bool streaming) {
  const std::u16string key_text = request.key + u"=" + request.value;
  const std::u16string header_text = u"[" + request.section + u"]";
  const SetValTexts texts{Span(request.section), Span(request.key),
                          Span(key_text), Span(header_text)};
  return rewrite_inputs::RewriteWith(
      folder.File(leaf), bytes, streaming,
      [&](IniReader& in, IniEncoding* encoding) {
        // As the handler does: text beyond ASCII waits for the file's
        // reading.
        if (!IsAscii(key_text) || !IsAscii(header_text)) {
          *encoding = in.SettleEncoding();
        }
        if (request.to_utf16) *encoding = IniEncoding::kUtf16Le;
        return SetValWalk(texts, *encoding);
      });
}

Result ExpectSameWalk(const std::string& folder_name, const std::string& bytes,
                      const Request& request, const std::string& label) {
  return rewrite_inputs::ExpectSameWalk(
      folder_name, bytes, label,
      [&](const ScratchFolder& folder, const std::string& leaf,
          const std::string& input, bool streaming) {
        return RunWalk(folder, leaf, input, request, streaming);
      });
}

struct Case {
  const char* name;
  std::string bytes;
  Request request;
  std::int32_t code;  // what both walks return
};

// The walks' table: the line rules at their edges.
const std::vector<Case>& WalkCases() {
  static const std::string long_line = "k=" + std::string(2 * 1024 * 1024, 'v');
  static const std::string large = LargeFile(3 * 1024 * 1024);
  static const std::vector<Case> cases = {
      {"worked example, replace",
       "; settings\r\n[Main]\r\n  Color = red\r\nSize=3\r\n\r\n[Other]\r\n"
       "x=1\r\n\r\n\r\n",
       {u"main", u"size", u"4"},
       0},
      {"worked example, key added before the next section",
       "; settings\r\n[Main]\r\n  Color = red\r\nSize=3\r\n\r\n[Other]\r\n"
       "x=1\r\n\r\n\r\n",
       {u"Main", u"New", u"v"},
       0},
      {"worked example, section added after trailing blanks",
       "; settings\r\n[Main]\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n\r\n\r\n",
       {u"Third", u"k", u"v"},
       0},
      {"zero bytes", "", {u"S", u"k", u"v"}, 0},
      {"only blank lines",
       "\r\n  \r\n\t\r\n\x0b\x0c\r\n",
       {u"S", u"k", u"v"},
       0},
      {"no final line end", "[A]\r\nx=1", {u"A", u"x", u"2"}, 0},
      {"LF only", "[A]\nx=1\n\ny=2\n\n", {u"A", u"z", u"3"}, 0},
      // A CR without an LF is a line end to the system's INI functions
      // but not to the line rules: no rewrite could keep the file as both
      // read it.
      {"lone CR",
       "[A]\rx=1\r\n x=2\r\r\n",
       {u"A", u"x", u"3"},
       kCantOpenForWriting},
      {"CR-only line ends",
       "[S]\rk=v\rj=2\r[T]\rx=1\r",
       {u"S", u"k", u"new"},
       kCantOpenForWriting},
      {"Ctrl-Z as the last byte",
       "[A]\r\nx=1\r\n\r\n\x1A",
       {u"A", u"x", u"2"},
       0},
      {"Ctrl-Z with data after it",
       "[A]\r\nx=1\r\n\x1A"
       "y=2\r\n",
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"NUL in a line",
       Bytes("[A]\r\nx\0=1\r\n"),
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"NUL in a trailing blank line",
       Bytes("[A]\r\nx=1\r\n\r\n\0\r\n"),
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"headers with odd blanks",
       " [ a ] \r\nx=1\r\n[\tA\t] ; note\r\n\r\n[A\r\ny=1\r\n",
       {u"A", u"y", u"2"},
       0},
      {"empty section name", "[]\r\nx=1\r\n[ ]\r\n", {u"", u"x", u"2"}, 0},
      {"empty key, blank line in the section",
       "[A]\r\n\r\nx=1\r\n\r\n\r\n",
       {u"A", u"", u"v"},
       0},
      {"empty key, trailing blank lines only",
       "[A]\r\nx=1\r\n\r\n\r\n",
       {u"A", u"", u"v"},
       0},
      {"empty key, blank lines before the next section",
       "[A]\r\nx=1\r\n\r\n\r\n[B]\r\n",
       {u"A", u"", u"v"},
       0},
      {"key beginning with [",
       "[A]\r\nx=1\r\n[B\r\ny=2\r\n",
       {u"A", u"[B", u"v"},
       0},
      {"repeated sections",
       "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n\r\n[a]\r\nx=3\r\nx=4\r\n",
       {u"A", u"x", u"9"},
       0},
      {"key before any section", "x=1\r\n[A]\r\n", {u"A", u"x", u"2"}, 0},
      {"value with a line feed and blanks",
       "[A]\r\nx=1\r\n",
       {u"A", u"x", u" a\nb "},
       0},
      {"code-page letters",
       "[\xC9t\xE9]\r\n \xE9l\xE8ve = 1 \r\n\xA0x=1\xA0\r\n",
       {u"\u00C9t\u00E9", u"\u00E9l\u00E8ve", u"\u00E0"},
       0},
      {"characters the code page cannot hold",
       "[A]\r\nx=1\r\n",
       {u"A", u"x", u"\u4E00"},
       0},
      {"trimming brings a mark to the front",
       "  \xEF\xBB\xBFx=1\r\n[A]\r\n",
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF[\xC3\x89t\xC3\xA9]\r\n\xE3\x80\x80x = \xF0\x9F\x98\x80"
       "\xE3\x80\x80\r\n\r\n",
       {u"\u00C9t\u00E9", u"x", u"\u4E00"},
       0},
      {"UTF-8 that does not decode",
       "\xEF\xBB\xBF[A]\r\nx=\xFF\r\n",
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"UTF-16LE",
       Utf16(u"[A]\r\n  x = 1\r\n\r\n[B]\n\u3000\r\n", false),
       {u"A", u"y", u"\u00E9"},
       0},
      {"UTF-16BE",
       Utf16(u"[A]\r\n  x = 1\r\n\r\n", true),
       {u"A", u"x", u"2"},
       0},
      {"UTF-16 with a NUL",
       Utf16(std::u16string(u"[A]\r\nx\0=1", 9), false),
       {u"A", u"x", u"2"},
       kCantOpenForWriting},
      {"511 and 2000-byte lines",
       "[A]\r\n" + std::string(511, 'a') + "\r\nx=" + std::string(1998, 'b') +
           "\r\n",
       {u"A", u"x", u"1"},
       0},
      {"a line longer than the read buffer",
       "[A]\r\n" + long_line + "\r\n",
       {u"A", u"k", u"1"},
       0},
      {"large file", large, {u"M", u"key5", u"new"}, 0},
      {"large file, new section", large, {u"Z", u"k", u"v"}, 0},
      {"large file, NUL near the end",
       large + Bytes("[Z]\r\nx=\0\r\n"),
       {u"M", u"key5", u"new"},
       kCantOpenForWriting},
      {"large file, data after a Ctrl-Z near the end",
       large + "[Z]\x1A\r\nx=1\r\n",
       {u"M", u"key5", u"new"},
       kCantOpenForWriting},
  };
  return cases;
}

TEST(SetValWalkTest, StreamingWritesWhatHoldingWrites) {
  for (const Case& c : WalkCases()) {
    Result result = ExpectSameWalk("set-val-table", c.bytes, c.request, c.name);
    EXPECT_EQ(result.code, c.code) << c.name;
  }
}

using ExactCase = rewrite_inputs::ExactCase<Request>;

// Files without a mark: what each rewrite writes, byte for byte.
const std::vector<ExactCase>& ExactCases() {
  static const std::string ascii = std::string(100 * 1024, ';') + "\r\n";
  static const std::vector<ExactCase> cases = {
      {"UTF-8: other lines keep every byte, trimmed",
       "[A]\r\n\xE3\x80\x80x = 1\xE3\x80\x80\r\ny=\xC3\xA9\r\nz=\xE9\r\n",
       {u"A", u"y", u"\u00FC"},
       0,
       "[A]\r\nx = 1\r\ny=\xC3\xBC\r\nz=\xE9\r\n"},
      {"UTF-8 whose first byte above ASCII comes after the key's line",
       "[A]\r\n" + ascii + "[B]\r\nx=\xC3\xA9\r\n",
       {u"A", u"Ma\u00DF", u"1"},
       0,
       "[A]\r\n" + ascii + "Ma\xC3\x9F=1\r\n[B]\r\nx=\xC3\xA9\r\n"},
      {"code page: what it cannot hold converts the file",
       "[A]\r\n  x = \xE9 \r\n\r\n",
       {u"A", u"\u540D", u"v", true},
       0,
       Utf16(u"[A]\r\nx = \u00E9\r\n\u540D=v\r\n", false)},
      {"a plain run converts too",
       "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n",
       {u"B", u"k", u"\U0001F600", true},
       0,
       Utf16(u"[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\nk=\U0001F600\r\n", false)},
      {"code page: replacing the deciding line would make the file UTF-8",
       "[A]\r\nx=\xE9\r\n[B]\r\ny=\xC3\xA9\r\n",
       {u"A", u"x", u"1"},
       kCantOpenForWriting,
       ""},
      {"UTF-8: replacing the deciding line would make the file code page",
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=\xE9\r\n",
       {u"A", u"x", u"1"},
       kCantOpenForWriting,
       ""},
      {"a later line may change",
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=\xE9\r\n",
       {u"B", u"y", u"1"},
       0,
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=1\r\n"},
  };
  return cases;
}

TEST(SetValWalkTest, UnmarkedFilesKeepTheirBytesOrBecomeUtf16) {
  rewrite_inputs::ExpectExactWalks(
      ExactCases(), [](const std::string& bytes, const Request& request,
                       const std::string& name) {
        return ExpectSameWalk("set-val-unmarked", bytes, request, name);
      });
}

// The requests made of every edge file.
const Request kEdgeRequests[] = {
    {u"A", u"x", u"9"}, {u"M", u"key5", u"new"}, {u"Z", u"", u" v "}};

TEST(SetValWalkTest, StreamingWritesWhatHoldingWritesOnEdgeFiles) {
  for (const rewrite_inputs::Input& input : rewrite_inputs::EdgeFiles()) {
    for (const Request& request : kEdgeRequests) {
      Result result =
          ExpectSameWalk("set-val-edges", input.bytes, request, input.name);
      EXPECT_EQ(result.code, input.faithful ? 0 : kCantOpenForWriting)
          << input.name;
    }
  }
}

// The requests made of random files, and the rounds; a fixed seed makes
// every run the same.
const Request kRandomRequests[] = {
    {u"A", u"x", u"9"},   {u"a", u"X", u" v "}, {u"B", u"", u"e"},
    {u"", u"y", u"1\n2"}, {u"C", u"[A", u"v"},  {u"A", u"", u""},
};
constexpr std::uint32_t kRandomSeed = 20240611;
constexpr int kRandomRounds = 300;

const Request& RandomRequest(std::mt19937& generator) {
  return kRandomRequests[generator() %
                         (sizeof kRandomRequests / sizeof kRandomRequests[0])];
}

TEST(SetValWalkTest, StreamingWritesWhatHoldingWritesOnRandomFiles) {
  std::mt19937 generator(kRandomSeed);
  for (int round = 0; round < kRandomRounds; ++round) {
    const std::string bytes = rewrite_inputs::RandomFile(generator);
    const Request& request = RandomRequest(generator);
    ExpectSameWalk("set-val-random", bytes, request,
                   "round " + std::to_string(round));
    if (HasFailure()) break;  // one reported input is enough to debug
  }
}

class SetValHandlerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ModuleAttach(
        kIniCommands);  // does nothing when the library is already attached
    ::OnLoad(u"ini");   // the instance may exist already
  }
};

// setVal through the export on bytes, then the file read back with the
// reading commands (see read_back.h). Returns setVal's code.
std::int32_t ExpectReadsBack(const std::string& bytes, const Request& request,
                             const std::string& label) {
  ScratchFolder folder("set-val-read-back");
  return read_back::ExpectChangeReadsBack(
      folder.File("f.ini"), bytes,
      {read_back::Change::Kind::kSetVal, request.section, request.key,
       request.value},
      label);
}

// What the handler may return for a request that a walk of the table
// returns walk_code for: the same, or the refusal up front of a text that
// would not read back (a line break in the value, a key that begins with
// "["), which no walk makes.
void ExpectHandlerAgrees(std::int32_t code, std::int32_t walk_code,
                         const char* name) {
  if (walk_code == 0) {
    EXPECT_TRUE(code == 0 || code == kCannotBeStored) << name << ": " << code;
  } else {
    EXPECT_EQ(code, walk_code) << name;
  }
}

TEST_F(SetValHandlerTest, TableCasesReadBackThroughTheReadingCommands) {
  for (const Case& c : WalkCases()) {
    ExpectHandlerAgrees(ExpectReadsBack(c.bytes, c.request, c.name), c.code,
                        c.name);
  }
  for (const ExactCase& c : ExactCases()) {
    ExpectHandlerAgrees(ExpectReadsBack(c.bytes, c.request, c.name), c.code,
                        c.name);
  }
}

TEST_F(SetValHandlerTest, EdgeFilesReadBackThroughTheReadingCommands) {
  for (const rewrite_inputs::Input& input : rewrite_inputs::EdgeFiles()) {
    for (const Request& request : kEdgeRequests) {
      ExpectHandlerAgrees(ExpectReadsBack(input.bytes, request, input.name),
                          input.faithful ? 0 : kCantOpenForWriting, input.name);
    }
  }
}

TEST_F(SetValHandlerTest, RandomFilesReadBackThroughTheReadingCommands) {
  std::mt19937 generator(kRandomSeed);  // the walks' rounds, file by file
  for (int round = 0; round < kRandomRounds; ++round) {
    const std::string bytes = rewrite_inputs::RandomFile(generator);
    const Request& request = RandomRequest(generator);
    ExpectReadsBack(bytes, request, "round " + std::to_string(round));
    if (HasFailure()) break;  // one reported input is enough to debug
  }
}

TEST_F(SetValHandlerTest, FileRefusedPartWayIsLeftAloneInEitherWalk) {
  // The bad bytes come after several megabytes, when the streaming walk has
  // already written a good part of the new file; a file with a second name
  // takes the in-place walk, which must not have written anything by then.
  const std::string large = LargeFile(3 * 1024 * 1024);
  const std::string inputs[] = {
      large + Bytes("x=\0\r\n"),
      large + "x=1\x1A;\r\n",
  };
  for (const std::string& bytes : inputs) {
    for (bool second_name : {false, true}) {
      SCOPED_TRACE(second_name ? "in place" : "through a temporary file");
      ScratchFolder folder("set-val-refused");
      WriteBytes(folder.File("f.ini"), bytes);
      if (second_name) {
        std::error_code error;
        std::filesystem::create_hard_link(folder.File("f.ini"),
                                          folder.File("g.ini"), error);
        if (error) {
          ADD_FAILURE() << "no hard link: " << error.message();
          continue;
        }
      }
      EXPECT_EQ(RunCommand(u"setVal",
                           {u"path", Wide(folder.File("f.ini")), u"section",
                            u"M", u"key", u"key5", u"value", u"new"})
                    .code,
                kCantOpenForWriting);
      EXPECT_TRUE(ReadBytes(folder.File("f.ini")) == bytes);
      EXPECT_EQ(EntriesIn(folder.Path()), second_name ? 2u : 1u);
    }
  }
}

TEST_F(SetValHandlerTest, BothWalksGiveTheSameFileThroughTheHandler) {
  // The handler streams a file with one name and holds the lines of a file
  // with two; the results agree.
  const std::string bytes =
      "; head\r\n[M]\r\n  key5 = old \r\n\r\n[N]\r\n  y = 1\r\n\r\n\r\n";
  ScratchFolder folder("set-val-handler");
  WriteBytes(folder.File("one.ini"), bytes);
  WriteBytes(folder.File("two.ini"), bytes);
  std::error_code error;
  std::filesystem::create_hard_link(folder.File("two.ini"),
                                    folder.File("two-b.ini"), error);
  ASSERT_FALSE(error) << error.message();
  for (const char* leaf : {"one.ini", "two.ini"}) {
    EXPECT_EQ(
        RunCommand(u"setVal", {u"path", Wide(folder.File(leaf)), u"section",
                               u"m", u"key", u"KEY5", u"value", u"new"})
            .code,
        0);
  }
  const std::string expected =
      "; head\r\n[M]\r\nKEY5=new\r\n\r\n[N]\r\ny = 1\r\n";
  EXPECT_EQ(ReadBytes(folder.File("one.ini")), expected);
  EXPECT_EQ(ReadBytes(folder.File("two.ini")), expected);
  EXPECT_EQ(ReadBytes(folder.File("two-b.ini")), expected);
}

TEST_F(SetValHandlerTest,
       RewriteInPlaceThatWouldChangeTheReadingWritesNothing) {
  // A file with a second name is rewritten in place: the change of reading
  // must show before the first byte is written.
  const std::string bytes = "[A]\r\nx=\xE9\r\n[B]\r\ny=\xC3\xA9\r\n";
  ScratchFolder folder("set-val-flip-in-place");
  WriteBytes(folder.File("f.ini"), bytes);
  std::error_code error;
  std::filesystem::create_hard_link(folder.File("f.ini"), folder.File("g.ini"),
                                    error);
  ASSERT_FALSE(error) << error.message();
  const std::u16string path = Wide(folder.File("f.ini"));
  EXPECT_EQ(RunCommand(u"setVal", {u"path", path, u"section", u"A", u"key",
                                   u"x", u"value", u"1"})
                .code,
            kCantOpenForWriting);
  EXPECT_EQ(
      RunCommand(u"deleteKey", {u"path", path, u"section", u"A", u"key", u"x"})
          .code,
      kCantOpenForWriting);
  EXPECT_EQ(
      RunCommand(u"deleteSection", {u"path", path, u"section", u"A"}).code,
      kCantOpenForWriting);
  EXPECT_TRUE(ReadBytes(folder.File("f.ini")) == bytes);
  EXPECT_TRUE(ReadBytes(folder.File("g.ini")) == bytes);
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
  // The same file converted for a character the code page cannot hold.
  EXPECT_EQ(RunCommand(u"setVal", {u"path", path, u"section", u"B", u"key",
                                   u"k", u"value", u"\u540D"})
                .code,
            0);
  const std::string converted =
      Utf16(u"[A]\r\nx=\u00E9\r\n[B]\r\ny=\u00C3\u00A9\r\nk=\u540D\r\n", false);
  EXPECT_TRUE(ReadBytes(folder.File("f.ini")) == converted);
  EXPECT_TRUE(ReadBytes(folder.File("g.ini")) == converted);
}

}  // namespace
}  // namespace pellorin
