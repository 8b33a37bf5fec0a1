#include "bench/unload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/ini_data.h"
#include "bench/measure.h"
#include "bench/product.h"
#include "client/library.h"
#include "client/receiving_window.h"
#include "client/sys_string.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/posix/stand_in_threads.h"
extern char** environ;
#endif

namespace bench {
namespace {

// The cycle's counts: warm-up cycles (which load what the system keeps for
// the rest of the run), timed cycles of each library, and cycles over which
// the growth is measured.
constexpr int kWarmUp = 100;
constexpr int kTimed = 201;
constexpr int kGrowth = 400;

// The library of the given file name beside the product.
std::string Beside(const std::string& file_name) {
  return pellorin_client::Library::ProgramFolder() +
         pellorin_client::Library::Separator() + file_name;
}

std::string TrivialPath() {
#ifdef _WIN32
  return Beside("pellorin_trivial.dll");
#else
  return Beside("libpellorin_trivial.so");
#endif
}

// What the process holds, as its system reports it.
struct Holdings {
  double private_bytes = 0;    // private memory as the system counts it
  double committed_bytes = 0;  // committed private regions (Windows)
  double handles = 0;
};

Holdings Measure() {
  Holdings h;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    h.private_bytes = static_cast<double>(counters.PagefileUsage);
  }
  MEMORY_BASIC_INFORMATION info;
  for (const char* p = nullptr;
       VirtualQuery(p, &info, sizeof info) == sizeof info;) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) {
      h.committed_bytes += static_cast<double>(info.RegionSize);
    }
    const char* next =
        static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= p) break;
    p = next;
  }
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  h.handles = handles;
#else
  // The bytes the C heap has handed out: dlopen and dlclose allocate there.
  h.private_bytes = static_cast<double>(mallinfo2().uordblks);
  h.handles = static_cast<double>(platform::stand_in::OpenObjectCount());
#endif
  return h;
}

// One cycle as a host's scan makes it.
void Cycle(const std::string& path) {
  pellorin_client::Library lib;
  std::string error;
  if (!lib.Load(path, &error)) Fail(error);
  if (lib.on_load(u"ini1") != 0) Fail("OnLoad refused ini1");
  platform::SysString name = nullptr;
  lib.get(u"Plugin_Name", &name);
  const bool named = !pellorin_client::StringText(name).empty();
  pellorin_client::FreeString(name);
  if (!named) Fail("Get \"Plugin_Name\" answered nothing");
  lib.on_unload(u"ini1");
  lib.Unload();
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Growth per cycle over kGrowth cycles, after kWarmUp cycles.
void Growth(const std::string& path, const std::string& key) {
  for (int i = 0; i < kWarmUp; ++i) Cycle(path);
  const Holdings before = Measure();
  for (int i = 0; i < kGrowth; ++i) Cycle(path);
  const Holdings after = Measure();
  Record(key + ".private",
         (after.private_bytes - before.private_bytes) / kGrowth, kGrowth);
#ifdef _WIN32
  Record(key + ".committed",
         (after.committed_bytes - before.committed_bytes) / kGrowth, kGrowth);
#endif
  Record(key + ".handles", (after.handles - before.handles) / kGrowth, kGrowth);
}

}  // namespace

void LoadFreeCycles(const std::string& dir, const std::string& tag) {
  const std::string product =
      Beside(pellorin_client::Library::ProductFileName());
  const std::string trivial = TrivialPath();
  // Growth first, each library on its own, then the times: one cycle of
  // each in turn, so that both meet the same load of the machine.
  Growth(trivial, tag + "w8.trivial");
  Growth(product, tag + "w8.pellorin");
  std::vector<double> ours, theirs;
  for (int i = 0; i < kTimed; ++i) {
    auto start = std::chrono::steady_clock::now();
    Cycle(product);
    ours.push_back(Seconds(start));
    start = std::chrono::steady_clock::now();
    Cycle(trivial);
    theirs.push_back(Seconds(start));
  }
  Record(tag + "w8.pellorin", Median(ours), kTimed);
  Record(tag + "w8.trivial", Median(theirs), kTimed);

  // The free while a setVal on a 20 MB file runs: the command unwinds by
  // itself once its next read fails.
  const std::string path = dir + "/unload20MB.ini";
  const RealisticIni ini = WriteRealisticIni(path, std::size_t{20} << 20);
  constexpr int kBusy = 21;
  std::vector<double> frees;
  for (int i = 0; i < kBusy; ++i) {
    Product busy;
    std::string error;
    if (!busy.Load(&error)) Fail(error);
    Request set(
        Product::Request(u"setVal", {{u"path", Wide(path)},
                                     {u"section", Wide(ini.middle_section)},
                                     {u"key", Wide(kLookupKey)},
                                     {u"value", u"freed"}}));
    if (busy.Async(set.get()) != 0) Fail("Dispatch refused the setVal");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + i));
    const auto start = std::chrono::steady_clock::now();
    busy.library().Unload();
    frees.push_back(Seconds(start));
  }
  Record(tag + "w8.busy_free", Median(frees), kBusy);
  Record(tag + "w8.busy_free_max",
         *std::max_element(frees.begin(), frees.end()), kBusy);
  std::remove(path.c_str());
}

int ExitChild(const std::string& file, int kind) {
  if (kind == 0) std::exit(0);
  // Neither is ever destroyed: the process ends with both in use.
  static auto* window = new pellorin_client::ReceivingWindow;
  if (!window->Create({"PellorinBenchExit"},
                      [](const pellorin_client::CopyData&) {
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                      })) {
    return 2;
  }
  static auto* product = new Product;
  std::string error;
  if (!product->Load(&error) || !product->SetWindow(window->handle())) {
    return 3;
  }
  if (kind == 2) {
    for (int i = 0; i < 2; ++i) {
      Request get(Product::Request(
          u"getVal",
          {{u"path", Wide(file)}, {u"section", u"Main"}, {u"key", u"x"}}));
      Request set(Product::Request(u"setVal", {{u"path", Wide(file)},
                                               {u"section", u"Main"},
                                               {u"key", u"x"},
                                               {u"value", u"exit"}}));
      if (product->Async(get.get()) != 0 || product->Async(set.get()) != 0) {
        return 4;
      }
    }
  }
  std::exit(0);
}

namespace {

// Runs this program as the exit child; its time from start to end.
double RunExitChild(const std::string& file, int kind) {
  const auto start = std::chrono::steady_clock::now();
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + self + L"\" --exit-child \"" +
                         std::wstring(file.begin(), file.end()) + L"\" " +
                         std::to_wstring(kind);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(self, &command[0], nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    Fail("cannot start the exit child");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) Fail("the exit child failed with " + std::to_string(code));
#else
  const std::string self = "/proc/self/exe";
  const std::string digit = std::to_string(kind);
  const char* argv[] = {self.c_str(), "--exit-child", file.c_str(),
                        digit.c_str(), nullptr};
  pid_t child;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr,
                  const_cast<char* const*>(argv), environ) != 0) {
    Fail("cannot start the exit child");
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the exit child failed");
  }
#endif
  return Seconds(start);
}

}  // namespace

void ProcessExit(const std::string& dir, const std::string& tag) {
  const std::string path = dir + "/exit20MB.ini";
  WriteRealisticIni(path, std::size_t{20} << 20);
  constexpr int kRuns = 7;
  std::vector<double> times[3];  // never loaded, idle, busy
  for (int i = 0; i < kRuns; ++i) {
    for (int kind = 0; kind < 3; ++kind) {
      times[kind].push_back(RunExitChild(path, kind));
    }
  }
  Record(tag + "w9.bare", Median(times[0]), kRuns);
  Record(tag + "w9.idle", Median(times[1]), kRuns);
  Record(tag + "w9.busy", Median(times[2]), kRuns);
  std::remove(path.c_str());
}

}  // namespace bench
