// The rewriting commands with injected faults and files they must not
// touch, run in-process through DispatchSync.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ini/ini_test_dispatch.h"
#include "ini/ini_test_files.h"
#include "platform/fault.h"

namespace pellorin {
namespace {

using testing_dispatch::RunCommand;
using testing_dispatch::ValueResult;
using testing_files::EntriesIn;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

// Loads the plugin once for the whole test program, so that every test runs its commands against
// it: SetUp attaches the module and then requires OnLoad to return 0, and TearDown undoes the two
// steps in the reverse order.
class LoadedPlugin : public ::testing::Environment {
 public:
  void SetUp() override {
    ModuleAttach();
    ASSERT_EQ(::OnLoad(u"ini"), 0);
  }
  void TearDown() override {
    ::OnUnload(u"ini");
    ModuleDetach();
  }
};
::testing::Environment* const kPlugin =
    ::testing::AddGlobalTestEnvironment(new LoadedPlugin);

// The bytes that every failed rewrite must leave exactly as they were; the checks compare them
// byte for byte, so any change to the comment line, the indentation, the CRLF breaks or the
// trailing empty line fails the test.
const char kOriginal[] = "; head\r\n[Main]\r\n  Color = red\r\nSize=3\r\n\r\n";

// One injected fault: a label for the trace, the function that arms it with a count of failures,
// and the command run under it.
struct FaultCase {
  const char* name;
  void (*arm)(int);
  std::u16string command;
};

// For each operation that can fail, one failure must give code 3, the original bytes and no
// leftover file; the same call then runs without the fault, which shows that the fault alone
// caused the refusal.
TEST(SafeRewriteTest, FailedWriteCloseOrReplaceKeepsTheOriginal) {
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
    // Resetting before arming keeps counts from an earlier case from carrying over; resetting
    // after makes the second run fault-free.
    platform::fault::Reset();
    c.arm(1);
    testing_dispatch::Outcome outcome = RunCommand(
        c.command,
        {u"path", path, u"section", u"Main", u"key", u"size", u"value", u"4"});
    platform::fault::Reset();
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);
    // f.ini must be the folder's only entry, so any temporary file made for the rewrite must
    // already be gone.
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";

    // Without the fault the same call goes through.
    outcome = RunCommand(c.command, {u"path", path, u"section", u"Main", u"key",
                                     u"size", u"value", u"4"});
    EXPECT_EQ(outcome.code, 0);
    // The content must differ, so the call did rewrite the file and did not merely return 0.
    EXPECT_NE(ReadBytes(folder.File("f.ini")), kOriginal);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
  }
}

// A failed creation must leave the folder empty: no temporary file and no half-made target.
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
  // Only the first open fails, so the read fails while the file still exists; setVal must then
  // refuse rather than create a new, empty file over it.
  platform::fault::FailFileOpens(1);  // the open for reading fails
  testing_dispatch::Outcome outcome = RunCommand(
      u"setVal",
      {u"path", path, u"section", u"S", u"key", u"k", u"value", u"v"});
  platform::fault::Reset();
  EXPECT_EQ(outcome.code, 3);
  EXPECT_EQ(ReadBytes(folder.File("f.ini")), kOriginal);

  // A folder under the name: nothing to read, nothing may be created.
  std::filesystem::create_directory(folder.File("dir.ini"));
  // A folder is never written. setVal is refused with 3, deleteKey returns 0, and the folder is
  // still there afterwards.
  std::u16string dir = Wide(folder.File("dir.ini"));
  EXPECT_EQ(RunCommand(u"setVal", {u"path", dir, u"section", u"S", u"key", u"k",
                                   u"value", u"v"})
                .code,
            3);
  EXPECT_EQ(
      RunCommand(u"deleteKey", {u"path", dir, u"section", u"S", u"key", u"k"})
          .code,
      0);
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.ini")));
}

TEST(SafeRewriteTest, NulByteStopsEveryRewriteAndEndsAReadLine) {
  // The length of 20 keeps the bytes after the NUL in the string: 5 for "[A]\r\n", 3 for "x=1", 1
  // for the NUL, 4 for "tail", 2 for CRLF, 3 for "y=2" and 2 for the last CRLF.
  const std::string with_nul("[A]\r\nx=1\0tail\r\ny=2\r\n", 20);
  ScratchFolder folder("nul");
  WriteBytes(folder.File("f.ini"), with_nul);
  std::u16string path = Wide(folder.File("f.ini"));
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

  // Reading treats the NUL as the end of the x line, so x reads "1" and the y line after it still
  // reads "2".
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
    std::int32_t code;  // of each rewrite
    std::string after;  // of setVal x=2 in [A]; unused with code 3
  };
  // Bytes after a Ctrl-Z make every rewrite return 3. A Ctrl-Z that is the last byte is dropped
  // instead: "[A]\r\nx=1\r\n\x1A" with x set to 2 becomes "[A]\r\nx=2\r\n", and in the UTF-8 case
  // the mark stays and the x line gains a CRLF.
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
    // The deletes are tried only in the refused cases. Section B lies after the Ctrl-Z, so
    // deleting it must be refused as well.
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
    // This holds for both outcomes: the commit or the refusal leaves no temporary file behind.
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace pellorin
