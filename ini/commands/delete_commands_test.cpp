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

#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/rewrite/safe_rewrite.h"
#include "library/module.h"
#include "pellorin.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"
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
  const std::filesystem::path file = folder.File(leaf);
  WriteBytes(file, bytes);
  const std::u16string key = request.key == nullptr ? u"" : request.key;
  Result result;
  {
    const std::u16string path = Wide(file);
    SafeRewrite rewrite(path.c_str());
    FileSource file;
    EXPECT_TRUE(file.OpenForRewrite(rewrite.Target()));
    IniReader in;
    in.WatchLoneCr();
    in.Begin(file);
    const IniEncoding encoding = in.Encoding();
    if (streaming) {
      EXPECT_EQ(rewrite.BeginReplacing(encoding),
                SafeRewrite::Start::kReplacing);
    }
    const UnitSpan section = Span(request.section);
    auto run = [&](const auto& walk) {
      return streaming ? RewriteStreaming(in, rewrite, encoding, walk)
                       : RewriteHolding(in, rewrite, encoding, walk);
    };
    result.code = request.key != nullptr
                      ? run(KeyDeleteWalk(section, Span(key)))
                      : run(SectionDeleteWalk(section));
  }
  result.file = ReadBytes(file);
  return result;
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

TEST(DeleteWalkTest, StreamingWritesWhatHoldingWritesOnRandomFiles) {
  std::mt19937 generator(20240612);  // a fixed seed: every run the same
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = rewrite_inputs::RandomFile(generator);
    const Request& request =
        kRequests[generator() % (sizeof kRequests / sizeof kRequests[0])];
    ExpectSameWalk("delete-random", bytes, request,
                   "round " + std::to_string(round));
    if (HasFailure()) break;  // one reported input is enough to debug
  }
}

TEST(DeleteWalkTest, UnmarkedFilesKeepTheirBytesAndTheirReading) {
  struct Case {
    const char* name;
    std::string bytes;
    Request request;
    std::int32_t code;
    std::string after;  // when code is 0
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    Result result =
        ExpectSameWalk("delete-unmarked", c.bytes, c.request, c.name);
    EXPECT_EQ(result.code, c.code) << c.name;
    if (c.code == 0) EXPECT_TRUE(result.file == c.after) << c.name;
  }
}

TEST(DeleteWalkTest, WorkedCasesThroughTheHandler) {
  // The handler streams a file with one name and holds the lines of a file
  // with two; both give the documented results.
  ModuleAttach(
      kIniCommands);  // does nothing when the library is already attached
  ::OnLoad(u"ini");   // the instance may exist already
  struct Case {
    const char16_t* command;
    const char16_t* section;
    const char16_t* key;
    const char* written;
  };
  const char original[] =
      "; head\r\n[A]\r\n  x = 1\r\n\r\ny=2\r\n\r\n[B]\r\nx=3\r\n\r\n\r\n";
  const Case cases[] = {
      {u"deleteKey", u"a", u"X", "; head\r\n[A]\r\ny=2\r\n[B]\r\nx=3\r\n"},
      {u"deleteSection", u"B", u"", "; head\r\n[A]\r\nx = 1\r\n\r\ny=2\r\n"},
      {u"deleteSection", u"A", u"", "; head\r\n[B]\r\nx=3\r\n"},
  };
  for (const Case& c : cases) {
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

}  // namespace
}  // namespace pellorin
