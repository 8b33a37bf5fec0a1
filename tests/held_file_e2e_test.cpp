// Files that another program holds for a moment without sharing them, as
// virus scanners, indexers and backup tools do: the holder is a process of
// its own (file_holder). A short hold is waited out; a long one gives each
// command its failure code, with the file left byte for byte as it was.
// Natively, where files have no sharing modes, the holder takes an
// exclusive flock, which the stand-in honours as a sharing violation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

// True while another process holds the file without sharing it.
bool HeldWithoutSharing(const fs::path& file) {
#ifdef _WIN32
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
#else
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
#endif
}

class HeldFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = new LibraryLoader(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(0, lib_->on_load(u"held"));
  }
  static void TearDownTestSuite() {
    if (lib_ != nullptr && lib_->Loaded()) lib_->on_unload(u"held");
    delete lib_;
    lib_ = nullptr;
  }

  // DispatchSync of "held.<command>" on file; the result string goes to
  // *results.
  static std::int32_t Call(const std::u16string& command, const fs::path& file,
                           const std::vector<std::u16string>& pairs,
                           std::u16string* results) {
    std::vector<std::u16string> fields{u"rc", u"path", file.u16string()};
    fields.insert(fields.end(), pairs.begin(), pairs.end());
    SysString text =
        HostAllocString(u"held." + command + u"," + Packet(fields));
    SysString result = nullptr;
    const std::int32_t code = lib_->dispatch_sync(text, &result);
    *results = HostStringText(result);
    HostFreeString(result);
    HostFreeString(text);
    return code;
  }

  // Starts a holder of file for ms milliseconds and waits until it holds.
  static void Hold(ChildProcess* holder, const fs::path& file, int ms,
                   bool share_read = false) {
    std::vector<std::string> args{file.string(), std::to_string(ms)};
    if (share_read) args.push_back("--share-read");
    ASSERT_TRUE(holder->Start(ProgramName("file_holder"), args));
    std::string line;
    ASSERT_TRUE(holder->ReadLine(&line));
    ASSERT_EQ("held", line);
  }

  static LibraryLoader* lib_;
};
LibraryLoader* HeldFile::lib_ = nullptr;

const char kOriginal[] = "[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
const std::u16string kNothing = u"0000000000";

std::u16string Value(const std::u16string& value) {
  return Packet({u"val", value});
}

// Each command, what it does once the holder has let go, and what it
// gives when the hold outlasts its retries.
struct Case {
  const char16_t* command;
  std::vector<std::u16string> pairs;
  std::u16string results;  // once the file is free
  const char* after;       // the file then; null: unchanged
  std::int32_t held_code;  // while the file stays held
  std::u16string held_results;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", u"none", u"result",
        u"val"},
       Value(u"1"),
       nullptr,
       2,
       kNothing},  // getVal sends no result with 2
      {u"enumSections",
       {u"defaultValue", u"none", u"result", u"val"},
       Value(u"A,B"),
       nullptr,
       2,
       Value(u"none")},
      {u"enumKeys",
       {u"section", u"A", u"defaultValue", u"none", u"result", u"val"},
       Value(u"x"),
       nullptr,
       2,
       Value(u"none")},
      {u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"9"},
       kNothing,
       "[A]\r\nx=9\r\n[B]\r\ny=2\r\n",
       3,
       kNothing},
      // Nothing was deleted from a file that exists: no success.
      {u"deleteKey",
       {u"section", u"B", u"key", u"y"},
       kNothing,
       "[A]\r\nx=1\r\n[B]\r\n",
       3,
       kNothing},
      {u"deleteSection",
       {u"section", u"B"},
       kNothing,
       "[A]\r\nx=1\r\n",
       3,
       kNothing},
  };
  return cases;
}

std::string Name(const Case& c) {
  return std::string(c.command,
                     c.command + std::char_traits<char16_t>::length(c.command));
}

TEST_F(HeldFile, HoldOf300MsIsWaitedOut) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Name(c));
    TempFolder folder("pellorin-held-e2e-", "short");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, kOriginal);
    // The call must meet the hold: on a machine so slow that the holder let
    // go before the call began, the round is run again.
    bool met = false;
    for (int round = 0; round < 3 && !met; ++round) {
      ChildProcess holder;
      Hold(&holder, file, 300);
      if (!HeldWithoutSharing(file)) {
        holder.Wait();
        continue;
      }
      met = true;
      std::u16string results;
      EXPECT_EQ(0, Call(c.command, file, c.pairs, &results));
      EXPECT_EQ(c.results, results);
      EXPECT_EQ(0, holder.Wait());
    }
    ASSERT_TRUE(met) << "the holder never held the file when the call began";
    EXPECT_EQ(c.after != nullptr ? c.after : kOriginal, ReadFileBytes(file));
    EXPECT_EQ(1u, folder.Entries());
  }
}

TEST_F(HeldFile, HoldOf10SecondsFailsEveryCommandAndKeepsTheFile) {
  TempFolder folder("pellorin-held-e2e-", "long");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kOriginal);
  const std::vector<Case>& cases = Cases();
  bool held_throughout = false;
  for (int round = 0; round < 2 && !held_throughout; ++round) {
    ChildProcess holder;
    Hold(&holder, file, 10000);
    // All six at once, as a script's asynchronous calls would run: the
    // readers side by side, the writers one after another under the
    // file's lock, all within the hold.
    std::vector<std::int32_t> codes(cases.size());
    std::vector<std::u16string> results(cases.size());
    std::vector<std::thread> calls;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      calls.emplace_back([&, i] {
        codes[i] = Call(cases[i].command, file, cases[i].pairs, &results[i]);
      });
    }
    for (std::thread& call : calls) call.join();
    // Answers that came after the holder let go prove nothing (a machine
    // too slow for the test): then the round is run again.
    held_throughout = HeldWithoutSharing(file);
    if (held_throughout) {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(Name(cases[i]));
        EXPECT_EQ(cases[i].held_code, codes[i]);
        EXPECT_EQ(cases[i].held_results, results[i]);
      }
    }
    EXPECT_EQ(0, holder.Wait());
    EXPECT_EQ(kOriginal, ReadFileBytes(file));
    EXPECT_EQ(1u, folder.Entries());
  }
  EXPECT_TRUE(held_throughout) << "the calls outlasted the hold twice";
}

#ifdef _WIN32
// A holder that lets others read but not rename or delete the file: the
// rewrite reads it at once, and its rename waits for the holder.
TEST_F(HeldFile, RenameWaitsForAHolderThatSharesOnlyReading) {
  TempFolder folder("pellorin-held-e2e-", "share-read");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kOriginal);
  ChildProcess holder;
  Hold(&holder, file, 300, true);
  // Held: reading is let through, a rename is not.
  HANDLE probe =
      CreateFileW(file.wstring().c_str(), DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(INVALID_HANDLE_VALUE, probe);
  std::u16string results;
  EXPECT_EQ(
      0, Call(u"setVal", file, {u"section", u"A", u"key", u"x", u"value", u"9"},
              &results));
  EXPECT_EQ(0, holder.Wait());
  EXPECT_EQ("[A]\r\nx=9\r\n[B]\r\ny=2\r\n", ReadFileBytes(file));
  EXPECT_EQ(1u, folder.Entries());
}
#endif

}  // namespace
}  // namespace pellorin_test
