// deleteKey's and deleteSection's walks under the two drivers, against each
// other: the one that holds every line before it writes (kept for rewrites
// in place) and the one that writes each line as it reads it. For every
// input they must leave the same bytes and return the same code; a refused
// input leaves the file as it was and no temporary file behind.
#include "ini/commands/delete_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/rewrite/safe_rewrite.h"
#include "library/module.h"
#include "pellorin.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"
#include "tests/support/ini/read_back.h"
#include "tests/support/ini/rewrite_inputs.h"

namespace pellorin {
namespace {

using testing_dispatch::RunCommand;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Span;
using testing_files::Wide;
using testing_files::WriteBytes;

// One deleteKey request, or a deleteSection request when key is null.
struct Request {
  std::u16string section;
  const char16_t* key;
};

using Result = rewrite_inputs::WalkResult;

Result RunWalk(const ScratchFolder& folder, const std::string& leaf,
               const std::string& bytes, const Request& request,
               bool streaming) {
  const UnitSpan section = Span(request.section);
  const std::filesystem::path file = folder.File(leaf);
  if (request.key == nullptr) {
    return rewrite_inputs::RewriteWith(
        file, bytes, streaming,
        [&](IniReader&, IniEncoding*) { return SectionDeleteWalk(section); });
  }
  const std::u16string key = request.key;
  return rewrite_inputs::RewriteWith(file, bytes, streaming,
                                     [&](IniReader&, IniEncoding*) {
                                       return KeyDeleteWalk(section, Span(key));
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

const Request kRequests[] = {
    {u"A", u"x"},    {u"a", u"X"},    {u"B", u""},    {u"M", u"key5"},
    {u"", u"x"},     {u"Z", u"k"},    {u"A", u"[B"},  {u"A", nullptr},
    {u"B", nullptr}, {u"M", nullptr}, {u"", nullptr}, {u"Z", nullptr},
};

TEST(DeleteWalkTest, StreamingWritesWhatHoldingWritesOnEdgeFiles) {
  for (const rewrite_inputs::Input& input : rewrite_inputs::EdgeFiles()) {
    for (const Request& request : kRequests) {
      const std::string label =
          std::string(input.name) +
          (request.key == nullptr ? ", deleteSection" : ", deleteKey");
      Result result =
          ExpectSameWalk("delete-edges", input.bytes, request, label);
      EXPECT_EQ(result.code, input.faithful ? 0 : kCantOpenForWriting) << label;
    }
  }
}

// The random files' rounds; a fixed seed makes every run the same.
constexpr std::uint32_t kRandomSeed = 20240612;
constexpr int kRandomRounds = 400;

const Request& RandomRequest(std::mt19937& generator) {
  return kRequests[generator() % (sizeof kRequests / sizeof kRequests[0])];
}

TEST(DeleteWalkTest, StreamingWritesWhatHoldingWritesOnRandomFiles) {
  std::mt19937 generator(kRandomSeed);
  for (int round = 0; round < kRandomRounds; ++round) {
    const std::string bytes = rewrite_inputs::RandomFile(generator);
    const Request& request = RandomRequest(generator);
    ExpectSameWalk("delete-random", bytes, request,
                   "round " + std::to_string(round));
    if (HasFailure()) break;  // one reported input is enough to debug
  }
}

using Case = rewrite_inputs::ExactCase<Request>;

// Files without a mark: what each rewrite writes, byte for byte.
const std::vector<Case>& UnmarkedCases() {
  static const std::vector<Case> cases = {
      {"UTF-8 lines keep their bytes, trimmed",
       "[A]\r\nx=\xC3\xA9\r\n\xE3\x80\x80y = "
       "\xE9\xE3\x80\x80\r\n[B]\r\nz=1\r\n",
       {u"B", u"z"},
       0,
       "[A]\r\nx=\xC3\xA9\r\ny = \xE9\r\n[B]\r\n"},
      {"code page: deleting the deciding line would make the file UTF-8",
       "[A]\r\nx=\xE9\r\n[B]\r\ny=\xC3\xA9\r\n",
       {u"A", u"x"},
       kCantOpenForWriting,
       ""},
      {"UTF-8: deleting the deciding section would make the file code page",
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=\xE9\r\n",
       {u"A", nullptr},
       kCantOpenForWriting,
       ""},
      {"no byte above ASCII left: the file reads the same either way",
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=1\r\n",
       {u"A", nullptr},
       0,
       "[B]\r\ny=1\r\n"},
  };
  return cases;
}

TEST(DeleteWalkTest, UnmarkedFilesKeepTheirBytesAndTheirReading) {
  rewrite_inputs::ExpectExactWalks(
      UnmarkedCases(), [](const std::string& bytes, const Request& request,
                          const std::string& name) {
        return ExpectSameWalk("delete-unmarked", bytes, request, name);
      });
}

class DeleteHandlerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ModuleAttach(
        kIniCommands);  // does nothing when the library is already attached
    ::OnLoad(u"ini");   // the instance may exist already
  }
};

// The documented results, through the handler.
struct WorkedCase {
  const char16_t* command;
  const char16_t* section;
  const char16_t* key;
  const char* written;
};
const char kWorkedOriginal[] =
    "; head\r\n[A]\r\n  x = 1\r\n\r\ny=2\r\n\r\n[B]\r\nx=3\r\n\r\n\r\n";
const WorkedCase kWorkedCases[] = {
    {u"deleteKey", u"a", u"X", "; head\r\n[A]\r\ny=2\r\n[B]\r\nx=3\r\n"},
    {u"deleteSection", u"B", u"", "; head\r\n[A]\r\nx = 1\r\n\r\ny=2\r\n"},
    {u"deleteSection", u"A", u"", "; head\r\n[B]\r\nx=3\r\n"},
};

TEST_F(DeleteHandlerTest, WorkedCasesThroughTheHandler) {
  // The handler streams a file with one name and holds the lines of a file
  // with two; both give the documented results.
  const std::string original = kWorkedOriginal;
  for (const WorkedCase& c : kWorkedCases) {
    ScratchFolder folder("delete-handler");
    WriteBytes(folder.File("one.ini"), original);
    WriteBytes(folder.File("two.ini"), original);
    std::error_code error;
    std::filesystem::create_hard_link(folder.File("two.ini"),
                                      folder.File("two-b.ini"), error);
    ASSERT_FALSE(error) << error.message();
    for (const char* leaf : {"one.ini", "two.ini"}) {
      SCOPED_TRACE(leaf);
      EXPECT_EQ(RunCommand(c.command, {u"path", Wide(folder.File(leaf)),
                                       u"section", c.section, u"key", c.key})
                    .code,
                0);
      EXPECT_EQ(ReadBytes(folder.File(leaf)), c.written);
    }
    EXPECT_EQ(ReadBytes(folder.File("two-b.ini")), c.written);
  }
}

// A key that begins with "[" is a section start's text: the reading
// commands may list it in the section above, but no delete can take its
// line out without joining the sections. deleteKey refuses it with 3 and
// leaves the file as it was.
TEST_F(DeleteHandlerTest, KeyThatBeginsASectionIsRefused) {
  ScratchFolder folder("delete-bracket-key");
  const std::string original = "[A]\r\nx=1\r\n[B=2\r\ny=3\r\n";
  WriteBytes(folder.File("f.ini"), original);
  for (const char16_t* key : {u"[B", u"  [B", u"[B]"}) {
    EXPECT_EQ(RunCommand(u"deleteKey", {u"path", Wide(folder.File("f.ini")),
                                        u"section", u"A", u"key", key})
                  .code,
              3);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), original);
  }
}

// The request's command through the export on bytes, then the file read
// back with the reading commands (see read_back.h). Returns its code.
std::int32_t ExpectReadsBack(const std::string& bytes, const Request& request,
                             const std::string& label) {
  ScratchFolder folder("delete-read-back");
  const bool whole_section = request.key == nullptr;
  return read_back::ExpectChangeReadsBack(
      folder.File("f.ini"), bytes,
      {whole_section ? read_back::Change::Kind::kDeleteSection
                     : read_back::Change::Kind::kDeleteKey,
       request.section, whole_section ? u"" : request.key, u""},
      label + (whole_section ? ", deleteSection" : ", deleteKey"));
}

TEST_F(DeleteHandlerTest, TableCasesReadBackThroughTheReadingCommands) {
  for (const Case& c : UnmarkedCases()) {
    EXPECT_EQ(ExpectReadsBack(c.bytes, c.request, c.name), c.code) << c.name;
  }
  for (const WorkedCase& c : kWorkedCases) {
    const bool whole_section = std::u16string(c.command) == u"deleteSection";
    const Request request{c.section, whole_section ? nullptr : c.key};
    EXPECT_EQ(ExpectReadsBack(kWorkedOriginal, request, c.written), 0);
  }
}

TEST_F(DeleteHandlerTest, EdgeFilesReadBackThroughTheReadingCommands) {
  for (const rewrite_inputs::Input& input : rewrite_inputs::EdgeFiles()) {
    for (const Request& request : kRequests) {
      // (The handler refuses a key that begins with "[", see above.)
      const bool refused = request.key != nullptr && request.key[0] == u'[';
      EXPECT_EQ(ExpectReadsBack(input.bytes, request, input.name),
                input.faithful && !refused ? 0 : kCantOpenForWriting)
          << input.name;
    }
  }
}

TEST_F(DeleteHandlerTest, RandomFilesReadBackThroughTheReadingCommands) {
  std::mt19937 generator(kRandomSeed);  // the walks' rounds, file by file
  for (int round = 0; round < kRandomRounds; ++round) {
    const std::string bytes = rewrite_inputs::RandomFile(generator);
    const Request& request = RandomRequest(generator);
    ExpectReadsBack(bytes, request, "round " + std::to_string(round));
    if (HasFailure()) break;  // one reported input is enough to debug
  }
}

}  // namespace
}  // namespace pellorin
