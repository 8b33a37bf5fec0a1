// The product library loaded and freed again and again in one process, as a
// host does when it lists its plug-ins, reloads them or ends a script run:
// with no call in between, with its properties read, with a synchronous
// call, with messages still queued to a window of the host at the free, and
// with a command on a big file still running at the free. And a host
// process that exits while commands run. Every cycle must end without a
// crash or a hang, and the library must really go away each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/test_window.h"
#include "tests/support/child_process.h"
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

#ifdef _WIN32
std::wstring Utf16ToWide(const std::string& utf8) {
  const std::u16string units = Utf16(utf8);
  return std::wstring(units.begin(), units.end());
}
#endif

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
  pellorin_client::TestWindow window;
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

#ifdef _WIN32
// A window of the host on a thread of its own that, once the free has begun,
// must take the loader lock before it answers: it starts a thread and waits
// for it, as a host's window thread might while it answers. The free holds
// that lock, so such a window cannot answer before the free has returned.
class LockNeedingWindow {
 public:
  // hold_first: the first message is held until the free has begun, so that
  // the library's sender waits on this window then.
  LockNeedingWindow(const std::atomic<bool>* freeing, bool hold_first)
      : freeing_(freeing), hold_first_(hold_first) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Loop, this, 0, nullptr);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~LockNeedingWindow() {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  platform::Window handle() const {
    return reinterpret_cast<platform::Window>(hwnd_);
  }
  std::vector<std::u16string> Texts() {
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
  }
  int Entered() const { return entered_.load(); }
  int Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(texts_.size());
  }

 private:
  static DWORD WINAPI Nothing(void*) { return 0; }

  void Answer(const COPYDATASTRUCT* copy) {
    entered_.fetch_add(1);
    if (hold_first_ && !held_) {
      held_ = true;
      while (!freeing_->load()) Sleep(1);
    }
    if (freeing_->load() && !waited_) {
      waited_ = true;
      Sleep(100);  // the free is under way and holds the loader lock
      // The new thread cannot run before the free has let go of the lock.
      HANDLE t = CreateThread(nullptr, 0, &Nothing, nullptr, 0, nullptr);
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    // Read only now, after the free for a message that it gave up on.
    std::lock_guard<std::mutex> hold(lock_);
    texts_.emplace_back(static_cast<const char16_t*>(copy->lpData),
                        copy->cbData / sizeof(char16_t));
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<LockNeedingWindow*>(
        GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_COPYDATA && self != nullptr) {
      self->Answer(reinterpret_cast<const COPYDATASTRUCT*>(lp));
      return TRUE;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  static DWORD WINAPI Loop(void* arg) {
    auto* self = static_cast<LockNeedingWindow*>(arg);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PellorinLockNeedingWindow";
    RegisterClassW(&wc);  // the second window finds it registered
    self->hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0,
                                  0, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    SetWindowLongPtrW(self->hwnd_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(self));
    SetEvent(self->ready_);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
  }

  const std::atomic<bool>* freeing_;
  const bool hold_first_;
  bool held_ = false;
  bool waited_ = false;
  std::atomic<int> entered_{0};
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND hwnd_ = nullptr;
  std::mutex lock_;
  std::vector<std::u16string> texts_;
};

// The free sends what is still queued from inside the system's unload,
// under its loader lock. A window that needs that lock to answer must not
// hang the free: the library's sender waits on one such window, the
// messages for a second one wait in the queue, and the free still returns
// (within seconds). What a window read late is still whole.
TEST(UnloadCycles, FreeDoesNotWaitForAWindowThatNeedsTheLoaderLock) {
  Folder folder("locked");
  const fs::path file = folder.File("small.ini");
  WriteFileBytes(file, "[Main]\r\nColor=Blue\r\n");
  std::atomic<bool> freeing{false};
  LockNeedingWindow first(&freeing, true);
  LockNeedingWindow second(&freeing, false);
  auto call = [&](int n) {
    const std::u16string digit = Utf16(std::to_string(n));
    return u"ini1.getVal," + Packet({u"rc" + digit, u"path", file.u16string(),
                                     u"section", u"Main", u"key", u"Color",
                                     u"result", u"val" + digit});
  };
  auto cycle = std::make_unique<Cycle>();
  ASSERT_TRUE(cycle->Loaded());
  cycle->SetWindow(first.handle());
  ASSERT_EQ(0, cycle->Async(call(0)));
  ASSERT_TRUE(WaitForCommands(*cycle));
  // The sender is now held in its send of the first value to the first
  // window; the second window's messages queue up behind it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (first.Entered() == 0 && std::chrono::steady_clock::now() < end) {
    Sleep(1);
  }
  ASSERT_EQ(1, first.Entered());
  cycle->SetWindow(second.handle());
  ASSERT_EQ(0, cycle->Async(call(1)));
  ASSERT_EQ(0, cycle->Async(call(2)));
  ASSERT_TRUE(WaitForCommands(*cycle));
  ASSERT_EQ(5, cycle->Number(u"Plugin_Messages_Pending"));

  freeing.store(true);
  HANDLE freed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread freer([&] {
    cycle->Free();
    SetEvent(freed);
  });
  const bool returned = WaitForSingleObject(freed, 60000) == WAIT_OBJECT_0;
  if (!returned) {
    ADD_FAILURE() << "the free still waits for the windows after 60 s";
    std::_Exit(1);  // the free holds the loader lock: nothing else can end
  }
  freer.join();
  CloseHandle(freed);
  EXPECT_FALSE(LibraryLoader::IsMapped(PELLORIN_LIBRARY));

  // Once the free is over both windows answer: the first with its first
  // value only, the second with at most the message that the free gave up
  // on. Both read their message after the free, and find it whole.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((first.Received() < first.Entered() ||
          second.Received() < second.Entered()) &&
         std::chrono::steady_clock::now() < settled) {
    Sleep(1);
  }
  const std::vector<std::u16string> firsts = first.Texts();
  ASSERT_EQ(1u, firsts.size());
  EXPECT_EQ(std::vector<std::u16string>({u"val0", u"Blue"}),
            ParsePacket(firsts[0], 32));
  const std::vector<std::u16string> seconds = second.Texts();
  ASSERT_LE(seconds.size(), 1u);
  for (const std::u16string& text : seconds) {
    const std::vector<std::u16string> pair = ParsePacket(text, 32);
    EXPECT_TRUE(pair == std::vector<std::u16string>({u"val1", u"Blue"}) ||
                pair == std::vector<std::u16string>({u"val2", u"Blue"}));
  }
  cycle.reset();
}
#endif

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
      EXPECT_TRUE(name == "big.ini" || TempFolder::IsLockFile(entry.path()))
          << "cycle " << i << " left " << name;
    }
  }
  Cycle last;
  ASSERT_TRUE(last.Loaded());
  std::u16string results;
  ASSERT_EQ(0, last.Sync(SetTarget(file), &results));
  EXPECT_EQ(1u, folder.Entries()) << "the next rewrite left a file behind";
}

// A setVal that has begun its rewrite of a big file, freed at once: its
// next read fails and it gives up, rather than holding the free up until
// it has written the whole file. The file keeps its old content. The file
// is big enough that the rest of the rewrite outlasts a free on a loaded
// machine (a rewrite of plain lines copies some 300 MB/s under Wine).
TEST(UnloadCycles, FreeStopsARewriteAtItsNextRead) {
  constexpr std::size_t kStoppedFile = 100 * 1024 * 1024;
  Folder folder("stopped");
  const fs::path file = folder.File("big.ini");
  const std::string old_content = BigIni(kStoppedFile, kOldValue);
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

// Runs host_child for the exit test (see tests/support/host_child.cpp): it
// ends through the ordinary exit of the process. Its exit code, or -1 when
// it could not be started or did not end within a minute.
int RunExitChild(const fs::path& file, ExitKind kind) {
  std::vector<std::string> args;
  if (kind == ExitKind::kBare) {
    args = {"--bare"};
  } else {
    args = {FindBuiltFile(PELLORIN_LIBRARY), "ini1", "--busy-window", "3000"};
    if (kind == ExitKind::kBusy) {
      for (int c = 0; c < 2; ++c) {
        for (const std::u16string& request : {GetTarget(file), SetTarget(file)}) {
          args.push_back("--async");
          args.push_back(Utf8(request));
        }
      }
      // The exit then always finds a message waiting behind the window.
      args.insert(args.end(), {"--wait-queued", "1"});
    }
  }
  const std::string program = FindProgram(ProgramName("host_child"));
  if (program.empty()) return -1;
#ifdef _WIN32
  std::wstring command_line = L"\"" + fs::path(program).wstring() + L"\"";
  for (const std::string& arg : args) {
    command_line += L" \"" + Utf16ToWide(arg) + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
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
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    execv(program.c_str(), argv.data());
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
