// The rewriting commands with injected faults and files they must not
// touch, run in-process through DispatchSync.
#include "ini/rewrite/safe_rewrite.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ini/commands/commands.h"
#include "ini/rewrite/file_lock.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"

namespace pellorin {
namespace {

using testing_dispatch::RunCommand;
using testing_dispatch::ValueResult;
using testing_files::EntriesIn;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

// A global test environment: it attaches the command module and loads the plugin once before any
// test, so that RunCommand can dispatch commands in-process, and it unloads and detaches after the
// last test.
class LoadedPlugin : public ::testing::Environment {
 public:
  void SetUp() override {
    ModuleAttach(kIniCommands);
    // A nonzero result from OnLoad fails the environment's setup.
    ASSERT_EQ(::OnLoad(u"ini"), 0);
  }
  void TearDown() override {
    ::OnUnload(u"ini");
    ModuleDetach();
  }
};
::testing::Environment* const kPlugin =
    ::testing::AddGlobalTestEnvironment(new LoadedPlugin);

// The original has a comment, a section, an indented key and a trailing empty line, and it is
// compared byte for byte after every failed rewrite.
const char kOriginal[] = "; head\r\n[Main]\r\n  Color = red\r\nSize=3\r\n\r\n";

// arm is one of the fault functions, which makes the next that many file operations of its kind
// fail.
struct FaultCase {
  const char* name;
  void (*arm)(int);
  std::u16string command;
};

TEST(SafeRewriteTest, FailedWriteCloseOrReplaceKeepsTheOriginal) {
  // Each case makes the first write, close or replace fail, across setVal, deleteKey and
  // deleteSection.
  const FaultCase cases[] = {
      {"write, setVal", platform::fault::FailFileWrites, u"setVal"},
      {"close, setVal", platform::fault::FailFileCloses, u"setVal"},
      {"replace, setVal", platform::fault::FailFileReplaces, u"setVal"},
      {"write, deleteKey", platform::fault::FailFileWrites, u"deleteKey"},
      {"close, deleteSection", platform::fault::FailFileCloses,
       u"deleteSection"},
      {"replace, deleteSection", platform::fault::FailFileReplaces,
       u"deleteSection"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("faults");
    WriteBytes(folder.File("f.ini"), kOriginal);
    std::u16string path = Wide(folder.File("f.ini"));
    // Faults are cleared before arming and again right after the command, so that the retry below
    // and later tests run without any.
    platform::fault::Reset();
    c.arm(1);
    testing_dispatch::Outcome outcome = RunCommand(
        c.command,
        {u"path", path, u"section", u"Main", u"key", u"size", u"value", u"4"});
    platform::fault::Reset();
    // A failed rewrite returns 3, and the file keeps its exact bytes.
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";

    // Without the fault the same call goes through.
    outcome = RunCommand(c.command, {u"path", path, u"section", u"Main", u"key",
                                     u"size", u"value", u"4"});
    // The same command without the fault returns 0 and changes the file, and still only one entry
    // is left: the new content took the name f.ini.
    EXPECT_EQ(outcome.code, 0);
    EXPECT_NE(ReadBytes(folder.File("f.ini")), kOriginal);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  }
}

// Each fault hits a setVal on a file that does not exist yet; afterwards the folder must still be
// empty, with neither a half-made new.ini nor a temporary file.
TEST(SafeRewriteTest, FailedCreationLeavesNoFile) {
  for (void (*arm)(int) :
       {platform::fault::FailFileWrites, platform::fault::FailFileCloses,
        platform::fault::FailFileReplaces}) {
    ScratchFolder folder("create-fault");
    platform::fault::Reset();
    arm(1);
    testing_dispatch::Outcome outcome =
        RunCommand(u"setVal", {u"path", Wide(folder.File("new.ini")),
                               u"section", u"S", u"key", u"k", u"value", u"v"});
    platform::fault::Reset();
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);
  }
}

TEST(SafeRewriteTest, ExistingFileThatCannotBeReadIsNeverEmptied) {
  ScratchFolder folder("unreadable");
  WriteBytes(folder.File("f.ini"), kOriginal);
  std::u16string path = Wide(folder.File("f.ini"));
  platform::fault::Reset();
  // Only the first open fails, which is the open for reading. The command must then stop with 3
  // instead of writing back a file made from nothing.
  platform::fault::FailFileOpens(1);  // the open for reading fails
  testing_dispatch::Outcome outcome = RunCommand(
      u"setVal",
      {u"path", path, u"section", u"S", u"key", u"k", u"value", u"v"});
  platform::fault::Reset();
  EXPECT_EQ(outcome.code, 3);
  EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);

  // A folder under the name: nothing to read, nothing may be created.
  std::filesystem::create_directory(folder.File("dir.ini"));
  std::u16string dir = Wide(folder.File("dir.ini"));
  EXPECT_EQ(RunCommand(u"setVal", {u"path", dir, u"section", u"S", u"key", u"k",
                                   u"value", u"v"})
                .code,
            3);
  // The deletes too: a folder is not a missing file.
  EXPECT_EQ(
      RunCommand(u"deleteKey", {u"path", dir, u"section", u"S", u"key", u"k"})
          .code,
      3);
  // Both commands fail and the folder is still there.
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.ini")));
}

TEST(SafeRewriteTest, NulByteStopsEveryRewriteAndEndsAReadLine) {
  // The length of 20 keeps the NUL byte and everything after it in the string; built from the
  // literal alone, the string would end at "x=1".
  const std::string with_nul("[A]\r\nx=1\0tail\r\ny=2\r\n", 20);
  ScratchFolder folder("nul");
  WriteBytes(folder.File("f.ini"), with_nul);
  std::u16string path = Wide(folder.File("f.ini"));
  // setVal, deleteKey and deleteSection all return 3, and the file keeps every byte, the NUL
  // included.
  EXPECT_EQ(RunCommand(u"setVal", {u"path", path, u"section", u"A", u"key",
                                   u"y", u"value", u"3"})
                .code,
            3);
  EXPECT_EQ(
      RunCommand(u"deleteKey", {u"path", path, u"section", u"A", u"key", u"y"})
          .code,
      3);
  EXPECT_EQ(
      RunCommand(u"deleteSection", {u"path", path, u"section", u"A"}).code, 3);
  EXPECT_EQ(ReadBytes(folder.File("f.ini")), with_nul);

  // A read still works: x's value ends at the NUL, so it reads "1" without "tail", and y on the
  // next line reads "2".
  testing_dispatch::Outcome x = RunCommand(
      u"getVal",
      {u"path", path, u"section", u"A", u"key", u"x", u"result", u"val"});
  EXPECT_EQ(x.code, 0);
  EXPECT_EQ(x.results, ValueResult(u"1"));
  testing_dispatch::Outcome y = RunCommand(
      u"getVal",
      {u"path", path, u"section", u"A", u"key", u"y", u"result", u"val"});
  EXPECT_EQ(y.results, ValueResult(u"2"));
}

TEST(SafeRewriteTest, DataAfterCtrlZStopsEveryRewrite) {
  struct Case {
    const char* name;
    std::string before;
    // The expected result of setVal, and also of the deletes when it is 3.
    std::int32_t code;  // of each rewrite
    std::string after;  // of setVal x=2 in [A]; unused with code 3
  };
  // A Ctrl-Z followed by any byte, even a lone "\r", stops rewrites. A Ctrl-Z as the very last
  // byte does not, and the rewrite drops it: x=2 is written with its CRLF and no Ctrl-Z, and the
  // UTF-8 mark stays.
  const Case cases[] = {
      {"a section after Ctrl-Z", "[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n", 3, ""},
      {"one byte after Ctrl-Z", "[A]\r\nx=1\r\n\x1A\r", 3, ""},
      {"UTF-8 text after Ctrl-Z", "\xEF\xBB\xBF[A]\r\nx=1\r\n\x1A[B]\r\n", 3,
       ""},
      {"Ctrl-Z as the last byte", "[A]\r\nx=1\r\n\x1A", 0, "[A]\r\nx=2\r\n"},
      {"Ctrl-Z as the last UTF-8 character", "\xEF\xBB\xBF[A]\r\nx=1\x1A", 0,
       "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("ctrl-z");
    WriteBytes(folder.File("f.ini"), c.before);
    std::u16string path = Wide(folder.File("f.ini"));
    // Reading stops at the Ctrl-Z either way.
    testing_dispatch::Outcome x = RunCommand(
        u"getVal",
        {u"path", path, u"section", u"A", u"key", u"x", u"result", u"val"});
    EXPECT_EQ(x.results, ValueResult(u"1"));
    testing_dispatch::Outcome sections =
        RunCommand(u"enumSections", {u"path", path, u"result", u"val"});
    EXPECT_EQ(sections.results, ValueResult(u"A"));
    // The deletes are run only where they must fail. A delete that succeeded would change the file
    // before setVal.
    if (c.code == 3) {
      EXPECT_EQ(RunCommand(u"deleteKey",
                           {u"path", path, u"section", u"A", u"key", u"x"})
                    .code,
                3);
      EXPECT_EQ(
          RunCommand(u"deleteSection", {u"path", path, u"section", u"B"}).code,
          3);
    }
    EXPECT_EQ(RunCommand(u"setVal", {u"path", path, u"section", u"A", u"key",
                                     u"x", u"value", u"2"})
                  .code,
              c.code);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")),
              c.code == 3 ? c.before : c.after);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";
  }
}

// A replace that fails after the original went (as ReplaceFileW can fail:
// the original moved aside, the new file not yet in its place) must not
// lose the new content: it is moved into place, and where even that fails
// its temporary file is kept, never deleted.
TEST(SafeRewriteTest, ReplaceFindingTheOriginalGoneKeepsTheNewContent) {
  struct Case {
    const char* what;
    int failed_renames;
    bool committed;
  };
  const Case cases[] = {
      {"moved into place", 1, true},
      {"kept in the temporary file", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder("original-gone");
    const std::filesystem::path file = folder.File("f.ini");
    WriteBytes(file, kOriginal);
    {
      // The inner scope makes the destructor run, which closes the output and removes any
      // temporary file not kept, before the folder is looked at.
      SafeRewrite rewrite(Wide(file).c_str());
      ASSERT_EQ(rewrite.BeginReplacing(IniEncoding::kAnsi),
                SafeRewrite::Start::kReplacing);
      ASSERT_TRUE(rewrite.Out().WriteLine("[New]", 5));
      // The original is removed after BeginReplacing, while the new content is still being
      // written.
      std::filesystem::remove(file);
      // With one failure, the first replace fails and the move into place succeeds, so Commit
      // returns true. With two failures the move fails too, Commit returns false, and the
      // temporary file stays as the only copy.
      platform::fault::FailFileReplaces(c.failed_renames);
      EXPECT_EQ(rewrite.Commit(), c.committed);
      platform::fault::Reset();
    }
    // Either way exactly one entry is left: f.ini, or the kept temporary file.
    ASSERT_EQ(EntriesIn(folder.Path()), 1u);
    std::filesystem::path left;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.Path())) {
      if (!testing_files::IsLockFile(entry.path())) left = entry.path();
    }
    // Any lock file is skipped, and what is left is f.ini only when the rewrite committed. It
    // holds the new content in both cases.
    EXPECT_EQ(left.filename() == "f.ini", c.committed) << left;
    EXPECT_EQ(ReadBytes(left), "[New]\r\n");
  }
}

// A file that must not exist yet takes its name only if the name is still
// free: a file another program made in the meantime is never overwritten.
TEST(SafeRewriteTest, NewFileNeverReplacesOneMadeMeanwhile) {
  ScratchFolder folder("made-meanwhile");
  const std::filesystem::path file = folder.File("new.ini");
  {
    // Begin(true) writes to a temporary file. The name new.ini is only claimed at Commit, so the
    // file written just after takes the name first.
    SafeRewrite rewrite(Wide(file).c_str());
    ASSERT_TRUE(rewrite.Begin(true));
    ASSERT_TRUE(rewrite.Out().WriteLine("[Ours]", 6));
    WriteBytes(file, "[Theirs]\r\n");
    EXPECT_FALSE(rewrite.Commit());
  }
  EXPECT_EQ(ReadBytes(file), "[Theirs]\r\n");
  // The destructor removed our temporary file, so only their file is left.
  EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

// A file that another program made after the rewrite took its lock (one
// that takes no lock) is rewritten like any other, not refused as missing.
TEST(SafeRewriteTest, FileMadeAfterTheLockIsReplacedNotMissing) {
  ScratchFolder folder("made-after-lock");
  const std::filesystem::path file = folder.File("late.ini");
  {
    // The rewrite is built while the file is missing, so its first facts say it does not exist.
    // BeginReplacing asks the system again and finds the file.
    SafeRewrite rewrite(Wide(file).c_str());
    WriteBytes(file, kOriginal);
    ASSERT_EQ(rewrite.BeginReplacing(IniEncoding::kAnsi),
              SafeRewrite::Start::kReplacing);
    ASSERT_TRUE(rewrite.Out().WriteLine("[New]", 5));
    EXPECT_TRUE(rewrite.Commit());
  }
  EXPECT_EQ(ReadBytes(file), "[New]\r\n");
}

// While another writer holds the file's lock longer than a rewrite waits,
// the rewrite begins nothing and leaves the file alone.
TEST(SafeRewriteTest, LockHeldTooLongRefusesTheRewrite) {
  ScratchFolder folder("lock-held");
  const std::filesystem::path file = folder.File("f.ini");
  WriteBytes(file, kOriginal);
  // The same key the rewrite resolves, so the holder's lock and the rewrite's lock are one lock.
  const std::u16string key =
      platform::ResolveRewriteTarget(Wide(file).c_str()).key;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool done = false;
  std::thread holder([&] {
    FileLock lock(key, Wide(file).c_str());
    std::unique_lock<std::mutex> guard(mutex);
    held = lock.Held();
    changed.notify_all();
    changed.wait(guard, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> guard(mutex);
    // The main thread goes on only once the holder reports its lock held.
    changed.wait(guard, [&] { return held; });
  }
  {
    // It waits only 100 ms for the lock, so all three calls below fail while the holder keeps the
    // lock.
    SafeRewrite rewrite(Wide(file).c_str(), 100);
    EXPECT_EQ(rewrite.BeginReplacing(IniEncoding::kAnsi),
              SafeRewrite::Start::kRefused);
    EXPECT_FALSE(rewrite.Begin(false));
    EXPECT_FALSE(rewrite.Commit());
  }
  {
    std::lock_guard<std::mutex> guard(mutex);
    // This lets the holder leave its wait; its FileLock is released when the thread's function
    // returns, before join.
    done = true;
    changed.notify_all();
  }
  holder.join();
  EXPECT_EQ(ReadBytes(file), kOriginal);
  EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  // Free again: the next rewrite goes through.
  EXPECT_EQ(RunCommand(u"setVal", {u"path", Wide(file), u"section", u"Main",
                                   u"key", u"Size", u"value", u"4"})
                .code,
            0);
}

// Holding the lock, a rewrite removes the temporary files that crashed
// rewrites of the same file left behind, and nothing else.
TEST(SafeRewriteTest, RewriteRemovesLeftoversOfCrashedRewrites) {
  ScratchFolder folder("leftovers");
  WriteBytes(folder.File("f.ini"), kOriginal);
  // The first leftover is named for f.ini and the second for g.ini. The rewrite of f.ini must
  // remove only the first.
  WriteBytes(folder.File(".f.ini.~pel-4d2-7.tmp"), "[Half");
  WriteBytes(folder.File(".g.ini.~pel-4d2-7.tmp"), "[Other");
  EXPECT_EQ(RunCommand(u"deleteKey", {u"path", Wide(folder.File("f.ini")),
                                      u"section", u"Main", u"key", u"Size"})
                .code,
            0);
  EXPECT_FALSE(std::filesystem::exists(folder.File(".f.ini.~pel-4d2-7.tmp")));
  EXPECT_EQ(ReadBytes(folder.File(".g.ini.~pel-4d2-7.tmp")), "[Other");
  // f.ini and g.ini's leftover are all that remain.
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
}

}  // namespace
}  // namespace pellorin
