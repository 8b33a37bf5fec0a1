// Faults injected through the seam into the six commands, at each step of a
// rewrite: the open for reading, the open of the new file, a write part-way
// through the file, and an allocation that fails inside a handler. (A failed
// close and a failed replace are in safe_rewrite_test.cpp, a failed thread
// creation in the command thread tests.) Whatever fails, the user's file
// stays as it was, no temporary file is left, and the next call works.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "ini/commands/commands.h"
#include "library/module.h"
#include "pellorin.h"
#include "platform/fault.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"

// Allocations of at least this many bytes fail while it is not 0: a handler
// that needs a large buffer then meets std::bad_alloc, as it would when the
// process runs out of memory. Constant-initialised, so usable before main.
static std::atomic<std::size_t> g_fail_allocations_from{0};

static void* Allocate(std::size_t n) {
  const std::size_t limit = g_fail_allocations_from.load();
  if (limit != 0 && n >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Every form the library may use, so that what one form allocates the
// matching delete frees (sanitizers check the pairing).
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace pellorin {
namespace {

using testing_dispatch::Outcome;
using testing_dispatch::RunCommand;
using testing_dispatch::ValueResult;
using testing_files::EntriesIn;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

const char kOriginal[] = "[A]\r\nx=1\r\n\r\ny=2\r\n[B]\r\nx=3\r\n";

class FaultInjectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ModuleAttach(
        kIniCommands);  // does nothing when the library is already attached
    ::OnLoad(u"ini");   // the instance may exist already
  }
  void SetUp() override { platform::fault::Reset(); }
  void TearDown() override {
    platform::fault::Reset();
    g_fail_allocations_from = 0;
  }

  // Runs command on path with the parameters every command accepts.
  static Outcome Run(const std::u16string& command,
                     const std::u16string& path) {
    return RunCommand(
        command, {u"path", path, u"section", u"A", u"key", u"x", u"value", u"9",
                  u"defaultValue", u"none", u"result", u"val"});
  }
};

TEST_F(FaultInjectionTest, OpenFailingAtTheReadLeavesTheFileAlone) {
  struct Case {
    const char16_t* command;
    std::int32_t code;
    std::u16string results;  // what the call delivers
  };
  const Case cases[] = {
      {u"getVal", 2, u"0000000000"},  // getVal sets no result on 2
      {u"enumSections", 2, ValueResult(u"none")},
      {u"enumKeys", 2, ValueResult(u"none")},
      {u"setVal", 3, u"0000000000"},  // an unreadable file is never emptied
      // The file exists, and nothing was deleted from it: no success.
      {u"deleteKey", 3, u"0000000000"},
      {u"deleteSection", 3, u"0000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(
        c.command, c.command + std::char_traits<char16_t>::length(c.command)));
    ScratchFolder folder("fault-read");
    WriteBytes(folder.File("f.ini"), kOriginal);
    platform::fault::FailFileOpens(1);
    Outcome outcome = Run(c.command, Wide(folder.File("f.ini")));
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.results, c.results);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  }
}

TEST_F(FaultInjectionTest, OpenFailingAtTheNewFile) {
  struct Case {
    const char16_t* command;
    const char* written;  // the file after the command, when it succeeds
  };
  const Case cases[] = {
      {u"setVal", "[A]\r\nx=9\r\n\r\ny=2\r\n[B]\r\nx=3\r\n"},
      {u"deleteKey", "[A]\r\ny=2\r\n[B]\r\nx=3\r\n"},
      {u"deleteSection", "[B]\r\nx=3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(
        c.command, c.command + std::char_traits<char16_t>::length(c.command)));
    ScratchFolder folder("fault-create");
    const std::u16string path = Wide(folder.File("f.ini"));
    WriteBytes(folder.File("f.ini"), kOriginal);
    // The read goes through, the temporary file cannot be made (a folder
    // that takes no new file, as the fault makes it), and the file itself
    // cannot be opened for the rewrite in place.
    platform::fault::FailFileOpensAfter(1, 2);
    EXPECT_EQ(Run(c.command, path).code, 3);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";

    // Only the temporary file fails: the rewrite in place does the work.
    platform::fault::FailFileOpensAfter(1, 1);
    EXPECT_EQ(Run(c.command, path).code, 0);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), c.written);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  }

  // A new file: nothing is left behind when it cannot be made.
  ScratchFolder folder("fault-create-new");
  platform::fault::FailFileOpensAfter(1, 2);
  EXPECT_EQ(Run(u"setVal", Wide(folder.File("new.ini"))).code, 3);
  EXPECT_EQ(EntriesIn(folder.Path()), 0u);
  EXPECT_EQ(Run(u"setVal", Wide(folder.File("new.ini"))).code, 0);
  EXPECT_EQ(ReadBytes(folder.File("new.ini")), "[A]\r\nx=9\r\n");
}

// A file of 3 MB whose section A is small, so that every rewriting command
// (deleteSection of A too) writes most of it again.
std::string LargeFile() {
  std::string file = "[A]\r\nx=1\r\n[B]\r\n";
  for (int i = 0; file.size() < 3 * 1024 * 1024; ++i) {
    file += "key" + std::to_string(i) + "=" + std::string(100, 'v') + "\r\n";
  }
  return file;
}

TEST_F(FaultInjectionTest, WriteFailingPartWayKeepsTheOriginal) {
  // Large enough that the new content goes out in several writes; the
  // failing one puts half its bytes on disk first, as a full disk does.
  const std::string original = LargeFile();
  for (const char16_t* command : {u"setVal", u"deleteKey", u"deleteSection"}) {
    SCOPED_TRACE(std::string(
        command, command + std::char_traits<char16_t>::length(command)));
    ScratchFolder folder("fault-write");
    WriteBytes(folder.File("f.ini"), original);
    platform::fault::FailFileWritesAfter(3, 1);
    EXPECT_EQ(Run(command, Wide(folder.File("f.ini"))).code, 3);
    EXPECT_TRUE(ReadBytes(folder.File("f.ini")) == original);  // no 3 MB diff
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";
  }
}

TEST_F(FaultInjectionTest, WriteFailingPartWayInPlaceIsReported) {
  // A file with a second name is rewritten in place; a failed write there
  // cannot keep the original, but it is never reported as success.
  ScratchFolder folder("fault-write-in-place");
  const std::string original = LargeFile();
  WriteBytes(folder.File("f.ini"), original);
  std::error_code error;
  std::filesystem::create_hard_link(folder.File("f.ini"), folder.File("g.ini"),
                                    error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  // The new content goes out in one write, once room is made for it.
  platform::fault::FailFileWrites(1);
  EXPECT_EQ(Run(u"setVal", Wide(folder.File("f.ini"))).code, 3);
  EXPECT_TRUE(ReadBytes(folder.File("f.ini")) ==
              ReadBytes(folder.File("g.ini")))
      << "still one file under two names";
}

TEST_F(FaultInjectionTest, FailedAllocationInAHandlerGivesMinusOne) {
  // One line of 4 MB: reading it needs a buffer of that size.
  const std::string original =
      "[A]\r\nx=" + std::string(4 * 1024 * 1024, 'v') + "\r\n";
  ScratchFolder folder("fault-alloc");
  WriteBytes(folder.File("f.ini"), original);
  const std::u16string path = Wide(folder.File("f.ini"));
  for (const char16_t* command :
       {u"getVal", u"enumKeys", u"setVal", u"deleteKey", u"deleteSection"}) {
    SCOPED_TRACE(std::string(
        command, command + std::char_traits<char16_t>::length(command)));
    g_fail_allocations_from = 1024 * 1024;
    Outcome outcome = Run(command, path);
    g_fail_allocations_from = 0;
    EXPECT_EQ(outcome.code, -1);
    EXPECT_TRUE(ReadBytes(folder.File("f.ini")) == original);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  }
  // The host goes on: the same library answers the next call.
  Outcome outcome = Run(u"setVal", path);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(ReadBytes(folder.File("f.ini")), "[A]\r\nx=9\r\n");
}

}  // namespace
}  // namespace pellorin
