// The product library loaded and freed again and again in one process, as a
// host does when it lists its plug-ins, reloads them or ends a script run:
// with no call in between, with its properties read, with a synchronous
// call, with messages still queued to a window of the host at the free, and
// with a command on a big file still running at the free. And a host
// process that exits while commands run. Every cycle must end without a
// crash or a hang, and the library must really go away each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_window.h"
#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the library

// "ini1.<command>," and the packet of "rc" and the pairs.
std::u16string Request(const std::u16string& command,
                       const std::vector<std::u16string>& pairs) {
  std::vector<std::u16string> fields{u"rc"};
  fields.insert(fields.end(), pairs.begin(), pairs.end());
  return u"ini1." + command + u"," + Packet(fields);
}

// One load of the product library with the instance "ini1" loaded.
class Cycle {
 public:
  Cycle() : lib_(PELLORIN_LIBRARY) {
    EXPECT_TRUE(lib_.Loaded()) << lib_.Error();
    if (lib_.Loaded()) EXPECT_EQ(0, lib_.on_load(u"ini1"));
  }

  bool Loaded() const { return lib_.Loaded(); }

  std::int32_t Sync(const std::u16string& request, std::u16string* results) {
    SysString text = HostAllocString(request);
    SysString result = nullptr;
    const std::int32_t code = lib_.dispatch_sync(text, &result);
    *results = HostStringText(result);
    HostFreeString(result);
    HostFreeString(text);
    return code;
  }

  std::int32_t Async(const std::u16string& request) {
    SysString text = HostAllocString(request);
    const std::int32_t code = lib_.dispatch(text);
    HostFreeString(text);
    return code;
  }

  std::int32_t Number(const char16_t* key) {
    SysString s = nullptr;
    const std::int32_t n = lib_.get(key, &s);
    HostFreeString(s);
    return n;
  }

  void SetWindow(platform::Window w) {
    const std::u16string digits =
        Utf16(std::to_string(static_cast<std::int32_t>(w)));
    EXPECT_EQ(0, lib_.set(u"Plugin_Window", digits.c_str()));
  }

  // The free as the host does it, without unloading the instance first.
  void Free() { lib_.Unload(); }

  LibraryLoader& lib() { return lib_; }

 private:
  LibraryLoader lib_;
};

// Waits until no command of the library runs any more.
bool WaitForCommands(Cycle& cycle) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (cycle.Number(u"Plugin_Commands_Pending") != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ----------------------------------------------------------------- files

class Folder : public TempFolder {
 public:
  explicit Folder(const std::string& name)
      : TempFolder("pellorin-unload-", name) {}
};

// An INI file of about size bytes whose last section holds "target=" and
// value. Every line is one that a rewrite copies as it stands, so that a
// setVal of the target changes that line only.
std::string BigIni(std::size_t size, const std::string& value) {
  std::string out;
  out.reserve(size + 4096);
  for (int s = 0; out.size() < size; ++s) {
    out += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 30; ++k) {
      out += "key" + std::to_string(k) + "=value number " +
             std::to_string(s * 30 + k) + "\r\n";
    }
  }
  out += "[Last]\r\ntarget=" + value + "\r\n";
  return out;
}

constexpr std::size_t kBigFile = 20 * 1024 * 1024;
const char kOldValue[] = "old-value";
const char kNewValue[] = "new-value";

std::vector<std::u16string> TargetPairs(const fs::path& file) {
  return {u"path", file.u16string(), u"section", u"Last", u"key", u"target"};
}

std::u16string GetTarget(const fs::path& file) {
  std::vector<std::u16string> pairs = TargetPairs(file);
  pairs.insert(pairs.end(), {u"result", u"val"});
  return Request(u"getVal", pairs);
}

std::u16string SetTarget(const fs::path& file) {
  std::vector<std::u16string> pairs = TargetPairs(file);
  pairs.insert(pairs.end(), {u"value", Utf16(kNewValue)});
  return Request(u"setVal", pairs);
}

// --------------------------------------------------------------- cycles

TEST(UnloadCycles, LoadAndFreeWithNoCall) {
  for (int i = 0; i < 1000; ++i) {
    LibraryLoader lib(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib.Loaded()) << "cycle " << i << ": " << lib.Error();
    lib.Unload();
    ASSERT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY)) << "cycle " << i;
  }
}

TEST(UnloadCycles, LoadReadTheNameUnloadAndFree) {
  for (int i = 0; i < 300; ++i) {
    LibraryLoader lib(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib.Loaded()) << "cycle " << i << ": " << lib.Error();
    ASSERT_EQ(0, lib.on_load(u"ini1"));
    SysString name = nullptr;
    lib.get(u"Plugin_Name", &name);
    ASSERT_EQ(u"Pellorin", HostStringText(name)) << "cycle " << i;
    HostFreeString(name);
    ASSERT_EQ(0, lib.on_unload(u"ini1"));
    lib.Unload();
    ASSERT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY)) << "cycle " << i;
  }
}

TEST(UnloadCycles, SynchronousCallThenFreeLeavesNoHandleBehind) {
  Folder folder("sync");
  const fs::path file = folder.File("small.ini");
  WriteFileBytes(file, "[Main]\r\nColor=Blue\r\n");
  const std::u16string request =
      Request(u"getVal", {u"path", file.u16string(), u"section", u"Main",
                          u"key", u"Color", u"result", u"val"});
  std::size_t handles_before = 0;
  for (int i = 0; i < 300; ++i) {
    // The first cycles load what the system keeps for the rest of the run.
    if (i == 20) handles_before = OpenHandleCount();
    Cycle cycle;
    ASSERT_TRUE(cycle.Loaded());
    std::u16string results;
    ASSERT_EQ(0, cycle.Sync(request, &results)) << "cycle " << i;
    ASSERT_EQ(Packet({u"val", u"Blue"}), results) << "cycle " << i;
    cycle.lib().on_unload(u"ini1");
    cycle.Free();
    ASSERT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY)) << "cycle " << i;
  }
  // A handle left open per cycle would show as hundreds.
  EXPECT_LE(OpenHandleCount(), handles_before + 10);
}

// Each call delivers its value, then its return code; a cycle's messages
// must all have arrived, each call's value before its code, when the free
// returns.
TEST(UnloadCycles, MessagesStillQueuedAtTheFreeAreSent) {
  Folder folder("queued");
  const fs::path file = folder.File("small.ini");
  WriteFileBytes(file, "[Main]\r\nColor=Blue\r\n");
  platform::TestWindow window;
  ASSERT_NE(0u, window.handle());
  // A slow receiver, so that messages wait in the queue.
  window.SetBusy(5);
  constexpr int kCalls = 3;
  constexpr int kCycles = 100;
  int queued_at_free = 0;
  for (int i = 0; queued_at_free < kCycles; ++i) {
    ASSERT_LT(i, 3 * kCycles) << "messages were rarely still queued";
    window.ClearMessages();
    Cycle cycle;
    ASSERT_TRUE(cycle.Loaded());
    cycle.SetWindow(window.handle());
    std::vector<std::u16string> expected;
    for (int c = 0; c < kCalls; ++c) {
      const std::u16string n = Utf16(std::to_string(c));
      ASSERT_EQ(0, cycle.Async(u"ini1.getVal," +
                               Packet({u"rc" + n, u"path", file.u16string(),
                                       u"section", u"Main", u"key", u"Color",
                                       u"result", u"val" + n})));
      expected.push_back(u"val" + n);
      expected.push_back(u"rc" + n);
    }
    ASSERT_TRUE(WaitForCommands(cycle)) << "cycle " << i;
    if (cycle.Number(u"Plugin_Messages_Pending") > 0) ++queued_at_free;
    cycle.Free();
    ASSERT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY)) << "cycle " << i;

    std::vector<std::u16string> names;
    for (const auto& record : window.Messages()) {
      const std::vector<std::u16string> pair = ParsePacket(record.text, 32);
      ASSERT_EQ(2u, pair.size()) << "cycle " << i;
      EXPECT_EQ(pair[0][0] == u'v' ? u"Blue" : u"0", pair[1]) << "cycle " << i;
      names.push_back(pair[0]);
    }
    ASSERT_EQ(expected.size(), names.size()) << "cycle " << i;
    for (int c = 0; c < kCalls; ++c) {
      const auto value = std::find(names.begin(), names.end(), expected[2 * c]);
      const auto code =
          std::find(names.begin(), names.end(), expected[2 * c + 1]);
      ASSERT_NE(names.end(), value) << "cycle " << i;
      ASSERT_NE(names.end(), code) << "cycle " << i;
      EXPECT_LT(value, code) << "cycle " << i;
    }
  }
}

// The free comes at a random point of a getVal or a setVal on a 20 MB file:
// while it opens, reads, writes, replaces, or after it ended. Nothing may
// crash or hang, the file is its old or its new content, and no temporary
// file is left.
TEST(UnloadCycles, FreeWhileACommandRunsOnABigFile) {
  Folder folder("busy");
  const fs::path file = folder.File("big.ini");
  const std::string old_content = BigIni(kBigFile, kOldValue);
  const std::string new_content = BigIni(kBigFile, kNewValue);
  WriteFileBytes(file, old_content);

  // Undisturbed runs tell how long each command takes, and that a setVal
  // gives exactly the new content.
  std::vector<long long> full_us(2);
  {
    Cycle cycle;
    ASSERT_TRUE(cycle.Loaded());
    std::u16string results;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, cycle.Sync(GetTarget(file), &results));
    full_us[0] = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    ASSERT_EQ(Packet({u"val", Utf16(kOldValue)}), results);
    const fs::path copy = folder.File("copy.ini");
    WriteFileBytes(copy, old_content);
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, cycle.Sync(SetTarget(copy), &results));
    full_us[1] = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    ASSERT_TRUE(ReadFileBytes(copy) == new_content);
    fs::remove(copy);
  }

  // The free comes at most this late: a sanitizer build runs the commands
  // many times slower, and would otherwise spend minutes waiting.
  constexpr long long kLatestUs = 400000;
  for (long long& us : full_us) us = std::min(us, kLatestUs);
  std::mt19937 random(20261213);
  for (int i = 0; i < 50; ++i) {
    const int command = i % 2;  // getVal, setVal
    Cycle cycle;
    ASSERT_TRUE(cycle.Loaded());
    ASSERT_EQ(0, cycle.Async(command == 0 ? GetTarget(file) : SetTarget(file)));
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, full_us[command])(random)));
    cycle.Free();
    ASSERT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY)) << "cycle " << i;
    const std::string now = ReadFileBytes(file);
    ASSERT_TRUE(now == old_content || now == new_content)
        << "cycle " << i << ": " << now.size() << " bytes";
    // A command that unwinds removes its temporary file: none is left.
    for (const auto& entry : fs::directory_iterator(folder.File(""))) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "big.ini")
          << "cycle " << i << " left " << name;
    }
  }
  Cycle last;
  ASSERT_TRUE(last.Loaded());
  std::u16string results;
  ASSERT_EQ(0, last.Sync(SetTarget(file), &results));
  EXPECT_EQ(1u, folder.Entries()) << "the next rewrite left a file behind";
}

// A setVal that has begun its rewrite of a 20 MB file, freed at once: its
// next read fails and it gives up, rather than holding the free up until
// it has written 20 MB. The file keeps its old content.
TEST(UnloadCycles, FreeStopsARewriteAtItsNextRead) {
  Folder folder("stopped");
  const fs::path file = folder.File("big.ini");
  const std::string old_content = BigIni(kBigFile, kOldValue);
  WriteFileBytes(file, old_content);
  Cycle cycle;
  ASSERT_TRUE(cycle.Loaded());
  ASSERT_EQ(0, cycle.Async(SetTarget(file)));
  // The rewrite has begun once its temporary file is there.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (folder.Entries() < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
  }
  ASSERT_EQ(2u, folder.Entries());
  cycle.Free();
  EXPECT_TRUE(ReadFileBytes(file) == old_content);
  EXPECT_EQ(1u, folder.Entries());
}

// --------------------------------------------------------- process exit

// How the exit test's child ends.
enum class ExitKind {
  kBare,  // without ever loading the library
  kIdle,  // with the library loaded and nothing running
  kBusy,  // while commands on a big file run and their messages wait
};

// The child's part of the exit test: end through the ordinary exit of the
// process. Runs only when the parent starts this program for it.
TEST(UnloadCycles, ExitHelperChild) {
  const char* path = std::getenv("PELLORIN_EXIT_FILE");
  const char* kind = std::getenv("PELLORIN_EXIT_KIND");
  if (path == nullptr || kind == nullptr) GTEST_SKIP() << "helper only";
  if (kind[0] == '0') std::exit(0);
  // Neither is ever destroyed: the process ends with both in use (kept in
  // statics, where a leak checker sees them still referenced).
  static auto* window = new platform::TestWindow;
  window->SetBusy(2000);
  static auto* cycle = new Cycle;
  if (!cycle->Loaded()) std::exit(3);
  cycle->SetWindow(window->handle());
  if (kind[0] == '2') {
    const fs::path file(path);
    for (int c = 0; c < 2; ++c) {
      cycle->Async(GetTarget(file));
      cycle->Async(SetTarget(file));
    }
  }
  std::exit(0);
}

// Starts this program for the helper above; its exit code, or -1 when it
// could not be started or did not end within a minute.
int RunExitChild(const fs::path& file, ExitKind kind) {
  const char digit[2] = {static_cast<char>('0' + static_cast<int>(kind)), 0};
#ifdef _WIN32
  SetEnvironmentVariableW(L"PELLORIN_EXIT_FILE", file.wstring().c_str());
  SetEnvironmentVariableA("PELLORIN_EXIT_KIND", digit);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command_line = std::wstring(L"\"") + self +
                              L"\" --gtest_filter=UnloadCycles.ExitHelperChild";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(self, &command_line[0], nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(L"PELLORIN_EXIT_FILE", nullptr);
  SetEnvironmentVariableW(L"PELLORIN_EXIT_KIND", nullptr);
  if (!started) return -1;
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
#else
  const pid_t pid = fork();
  if (pid == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    setenv("PELLORIN_EXIT_FILE", file.c_str(), 1);
    setenv("PELLORIN_EXIT_KIND", digit, 1);
    execl("/proc/self/exe", "e2e_tests",
          "--gtest_filter=UnloadCycles.ExitHelperChild",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 60000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A host that exits while commands run ends about as soon as one that ran
// none, and that one about as soon as one that never loaded the library:
// nothing at the process exit waits for a thread that the system has
// already ended. The goal (within 1 s) is a benchmark figure; these bounds
// only catch a wait of seconds, so that a loaded machine cannot fail them.
TEST(UnloadCycles, ProcessExitWhileCommandsRunWaitsForNothing) {
  Folder folder("exit");
  const fs::path file = folder.File("big.ini");
  const std::string old_content = BigIni(kBigFile, kOldValue);
  const std::string new_content = BigIni(kBigFile, kNewValue);
  WriteFileBytes(file, old_content);
  std::vector<double> seconds[3];
  for (int run = 0; run < 3; ++run) {
    for (ExitKind kind : {ExitKind::kBare, ExitKind::kIdle, ExitKind::kBusy}) {
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(0, RunExitChild(file, kind));
      seconds[static_cast<int>(kind)].push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                        start)
              .count());
      const std::string now = ReadFileBytes(file);
      ASSERT_TRUE(now == old_content || now == new_content)
          << "run " << run << ": " << now.size() << " bytes";
    }
  }
  const double bare = Median(seconds[0]);
  const double idle = Median(seconds[1]);
  const double busy = Median(seconds[2]);
  EXPECT_LT(busy - idle, 2.0)
      << "median exit " << busy << " s with commands running, " << idle
      << " s without";
  EXPECT_LT(idle - bare, 2.0)
      << "median exit " << idle << " s with the library loaded, " << bare
      << " s without";
}

}  // namespace
}  // namespace pellorin_test
