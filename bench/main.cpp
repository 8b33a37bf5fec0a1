// pellorin_bench: the workloads of the benchmark table, each measured side
// by side with its peers and floors in one run. Prints "record" lines that
// report.py turns into the table.
//
//   pellorin_bench DIR [SIZE_MB...]    natively: workloads 1 to 6
//   pellorin_bench DIR                 on Windows: the profile API comparison
//   pellorin_bench --peak-set FILE SECTION KEY
//                                      one setVal, then its peak memory
//   pellorin_bench --unload DIR        workloads 8 and 9, in a process where
//                                      the product is not loaded yet
//   pellorin_bench --exit-child FILE 0|1|2
//                                      workload 9's host process
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/direct_call.h"
#include "bench/ini_data.h"
#include "bench/measure.h"
#include "bench/peers.h"
#include "bench/product.h"
#include "bench/unload.h"
#include "client/receiving_window.h"
#include "ini/rewrite/file_lock.h"
#include "ini/rewrite/temp_files.h"
#include "platform/file.h"
#include "platform/sys_string.h"
#include "platform/writer_lock.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace bench {
namespace {

std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

struct Files {
  std::string dir;
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

#ifndef _WIN32
// Workloads 1 to 3, 5 and 6 run natively; under Wine the profile API
// comparison takes their place.

// Repetitions by file size: fewer for the big files.
int RepsFor(std::size_t mb, int small) {
  if (mb >= 100) return 5;
  if (mb >= 10) return small > 7 ? 7 : small;
  return small;
}

std::string SizeKey(std::size_t mb) { return std::to_string(mb) + "MB"; }

// Workload 1: one value from the last section.
void ReadOneValue(Product& product, const Files& files, std::size_t mb) {
  const std::string path = files.Path("read" + SizeKey(mb) + ".ini");
  RealisticIni ini = WriteRealisticIni(path, mb << 20);
  const int reps = RepsFor(mb, 15);
  const std::string prefix = "w1." + SizeKey(mb) + ".";

  Request request(
      Product::Request(u"getVal", {{u"path", Wide(path)},
                                   {u"section", Wide(ini.last_section)},
                                   {u"key", Wide(kLookupKey)}}));
  std::u16string value;
  auto ours = [&] {
    if (product.Sync(request.get(), &value) != 0 ||
        Narrow(value) != kLastValue) {
      Fail("getVal answered \"" + Narrow(value) + "\"");
    }
  };
  Record(prefix + "pellorin", MedianSeconds(reps, 1, nullptr, ours), reps);
  auto inih = [&] {
    if (InihGet(path, ini.last_section, kLookupKey) != kLastValue) {
      Fail("inih did not find the value");
    }
  };
  Record(prefix + "inih", MedianSeconds(reps, 1, nullptr, inih), reps);
  const int simple_reps = mb >= 100 ? 3 : reps;
  auto simple = [&] {
    if (SimpleIniGet(path, ini.last_section, kLookupKey) != kLastValue) {
      Fail("SimpleIni did not find the value");
    }
  };
  Record(prefix + "simpleini",
         MedianSeconds(simple_reps, mb >= 100 ? 0 : 1, nullptr, simple),
         simple_reps);
  auto floor = [&] {
    if (CountLineFeeds(path) == 0) Fail("the read floor found no line");
  };
  Record(prefix + "floor", MedianSeconds(reps, 1, nullptr, floor), reps);
  // The file stays for the configparser peer, which reads it next.
  std::printf("file w1.%s %s %s %s %s\n", SizeKey(mb).c_str(), path.c_str(),
              ini.last_section.c_str(), kLookupKey, kLastValue);
  std::fflush(stdout);
}

// Workload 2: one existing value of the middle section, written.
void WriteOneValue(Product& product, const Files& files, std::size_t mb) {
  const std::string pristine = files.Path("write" + SizeKey(mb) + ".orig");
  const std::string path = files.Path("write" + SizeKey(mb) + ".ini");
  RealisticIni ini = WriteRealisticIni(pristine, mb << 20);
  const int reps = mb >= 100 ? 5 : RepsFor(mb, 9);
  const std::string prefix = "w2." + SizeKey(mb) + ".";
  // Every run starts from the generated file, untimed.
  auto restore = [&] {
    if (!CopyFile(pristine, path)) Fail("cannot restore " + path);
  };
  int round = 0;
  auto ours = [&] {
    std::u16string value = u"written " + Wide(std::to_string(++round));
    Request request(
        Product::Request(u"setVal", {{u"path", Wide(path)},
                                     {u"section", Wide(ini.middle_section)},
                                     {u"key", Wide(kLookupKey)},
                                     {u"value", value}}));
    std::u16string ignored;
    if (product.Sync(request.get(), &ignored) != 0) Fail("setVal failed");
  };
  auto floor = [&] {
    if (!CopyBesideAndReplace(path)) Fail("the copy floor failed");
  };
  // setVal and its floor in turn: both flush to disk, whose pace changes.
  const std::vector<double> against_floor =
      MedianSecondsInTurn(reps, 1, restore, {floor, ours});
  Record(prefix + "pellorin", against_floor[1], reps);
  Record(prefix + "floor", against_floor[0], reps);
  std::u16string check;
  Request get(
      Product::Request(u"getVal", {{u"path", Wide(path)},
                                   {u"section", Wide(ini.middle_section)},
                                   {u"key", Wide(kLookupKey)}}));
  product.Sync(get.get(), &check);
  if (check != u"written " + Wide(std::to_string(round))) {
    Fail("setVal did not write the value");
  }
  auto simple = [&] {
    if (!SimpleIniSet(path, ini.middle_section, kLookupKey,
                      "written " + std::to_string(++round))) {
      Fail("SimpleIni could not write");
    }
  };
  Record(prefix + "simpleini", MedianSeconds(reps, 1, restore, simple), reps);
  std::remove(path.c_str());
  std::remove(pristine.c_str());
}

std::size_t CountNames(const std::u16string& list) {
  if (list.empty()) return 0;
  std::size_t n = 1;
  for (char16_t c : list) n += c == u',';
  return n;
}

// Workload 3: long lists.
void Lists(Product& product, const Files& files) {
  for (std::size_t count : {10000u, 100000u}) {
    const int reps = count >= 100000 ? 9 : 25;
    const std::string sections = files.Path("sections.ini");
    WriteManySections(sections, count);
    Request enum_sections(
        Product::Request(u"enumSections", {{u"path", Wide(sections)}}));
    std::u16string list;
    auto run_sections = [&] {
      if (product.Sync(enum_sections.get(), &list) != 0 ||
          CountNames(list) != count) {
        Fail("enumSections gave a wrong list");
      }
    };
    Record("w3.enumSections." + std::to_string(count),
           MedianSeconds(reps, 1, nullptr, run_sections), reps);

    const std::string keys = files.Path("keys.ini");
    WriteManyKeys(keys, count);
    Request enum_keys(Product::Request(
        u"enumKeys", {{u"path", Wide(keys)}, {u"section", u"Big"}}));
    auto run_keys = [&] {
      if (product.Sync(enum_keys.get(), &list) != 0 ||
          CountNames(list) != count) {
        Fail("enumKeys gave a wrong list");
      }
    };
    Record("w3.enumKeys." + std::to_string(count),
           MedianSeconds(reps, 1, nullptr, run_keys), reps);
    std::remove(sections.c_str());
    std::remove(keys.c_str());
  }
}

#endif

// Workload 4: the cost of one synchronous call on a tiny file, against a
// thread started and joined plus the handler called directly.
void CallCost(Product& product, const Files& files, const std::string& tag) {
  const std::string path = files.Path("tiny.ini");
  WriteTinyIni(path);
  const int reps = 2001;
  Request request(Product::Request(
      u"getVal",
      {{u"path", Wide(path)}, {u"section", u"Main"}, {u"key", u"Color"}}));
  std::u16string value;
  auto ours = [&] {
    if (product.Sync(request.get(), &value) != 0 || value != u"Blue") {
      Fail("getVal on the tiny file answered wrongly");
    }
  };
  Record(tag + "w4.pellorin", MedianSeconds(reps, 50, nullptr, ours), reps);
  const std::u16string wide_path = Wide(path);
  auto direct = [&] {
    if (CallGetValDirectly(wide_path, u"Main", u"Color").empty()) {
      Fail("the direct handler call found nothing");
    }
  };
  Record(tag + "w4.handler", MedianSeconds(reps, 50, nullptr, direct), reps);
  Record(tag + "w4.thread",
         MedianSeconds(reps, 50, nullptr, StartAndJoinEmptyThread), reps);
  auto floor = [&] {
    StartAndJoinEmptyThread();
    direct();
  };
  Record(tag + "w4.floor", MedianSeconds(reps, 50, nullptr, floor), reps);
  // A rewrite of the same tiny file: every call changes the value, so that
  // each one writes, flushes and replaces the file.
  int round = 0;
  auto set = [&] {
    Request set_request(Product::Request(
        u"setVal", {{u"path", wide_path},
                    {u"section", u"Main"},
                    {u"key", u"Size"},
                    {u"value", Wide(std::to_string(++round % 2))}}));
    std::u16string ignored;
    if (product.Sync(set_request.get(), &ignored) != 0) {
      Fail("setVal on the tiny file failed");
    }
  };
  Record(tag + "w4.set.pellorin", MedianSeconds(reps, 50, nullptr, set), reps);
  // What the writer lock adds to each rewrite: the file's key resolved and
  // the lock of the process and of the system taken and let go; then the
  // look for leftovers of crashed rewrites that follows it.
  auto lock = [&] {
    const platform::RewriteTarget target =
        platform::ResolveRewriteTarget(wide_path.c_str());
    pellorin::FileLock held(target.key, target.path.c_str());
    if (!held.Held()) Fail("the writer lock was not taken");
  };
  Record(tag + "w4.lock", MedianSeconds(reps, 50, nullptr, lock), reps);
  // What each reader adds: the shared range of the lock file beside the
  // file (which the setVal calls above made) taken and let go.
  auto shared = [&] {
    platform::LockBeside reader;
    if (reader.LockReader(wide_path.c_str(), 1000) !=
        platform::LockBeside::Result::kHeld) {
      Fail("the reader's lock was not taken");
    }
  };
  Record(tag + "w4.shared", MedianSeconds(reps, 50, nullptr, shared), reps);
  // The file's facts are asked with it, as a rewrite asks them.
  auto leftovers = [&] {
    pellorin::RemoveLeftoverTemps(wide_path.c_str(),
                                  platform::StatFile(wide_path.c_str()));
  };
  Record(tag + "w4.leftovers", MedianSeconds(reps, 50, nullptr, leftovers),
         reps);
#ifdef _WIN32
  Record(tag + "w4.apartment",
         MedianSeconds(reps, 50, nullptr, StartAndJoinApartmentThread), reps);
  // The profile API on the same file, touched before each call.
  const int profile_reps = 501;
  auto touch = [&] { Touch(wide_path); };
  auto profile = [&] {
    if (ProfileGet(wide_path, u"Main", u"Color") != u"Blue") {
      Fail("the profile API did not find the value in the tiny file");
    }
  };
  Record(tag + "w7.call.profile",
         MedianSeconds(profile_reps, 10, touch, profile), profile_reps);
#endif
}

#ifndef _WIN32
// Counts the return codes that reach the host window.
class ReturnCodeCounter {
 public:
  void OnMessage(const std::u16string& text) {
    // marker (32 units), count (10), then the name's length and the name.
    if (text.compare(42, 12, u"0000000002rc") != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++codes_;
    if (text.compare(text.size() - 1, 1, u"0") != 0) ++failures_;
    arrived_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_ = failures_ = 0;
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(300),
                             [&] { return codes_ >= n; });
  }
  std::size_t failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t codes_ = 0;
  std::size_t failures_ = 0;
};

// Workload 5: 10,000 asynchronous calls whose results reach a window.
void AsyncThroughput(Product& product, const Files& files,
                     const std::string& tag) {
  constexpr std::size_t kCalls = 10000;
  const int reps = 3;
  const std::string path = files.Path("tiny.ini");
  WriteTinyIni(path);
  ReturnCodeCounter counter;
  pellorin_client::ReceivingWindow window;
  if (!window.Create({"PellorinBenchHost"},
                     [&](const pellorin_client::CopyData& m) {
                       counter.OnMessage(m.text);
                     })) {
    Fail("cannot create the host window");
  }
  if (!product.SetWindow(window.handle())) Fail("Plugin_Window refused");
  Request request(Product::Request(
      u"getVal",
      {{u"path", Wide(path)}, {u"section", u"Main"}, {u"key", u"Color"}}));
  auto ours = [&] {
    counter.Reset();
    for (std::size_t i = 0; i < kCalls; ++i) {
      if (product.Async(request.get()) != 0) Fail("Dispatch refused a call");
    }
    if (!counter.WaitFor(kCalls)) Fail("not every result reached the window");
    if (counter.failures() != 0) Fail("some asynchronous calls failed");
  };
  Record(tag + "w5.pellorin", MedianSeconds(reps, 0, nullptr, ours), reps);
  auto threads = [&] {
    for (std::size_t i = 0; i < kCalls; ++i) StartAndJoinEmptyThread();
  };
  Record(tag + "w5.threads", MedianSeconds(reps, 0, nullptr, threads), reps);
  product.SetWindow(0);
}

// Workload 6: a child process does one setVal on the 100 MB file and
// reports its peak resident memory.
void PeakMemory(const Files& files, const char* self) {
  const std::string path = files.Path("memory.ini");
  RealisticIni ini = WriteRealisticIni(path, std::size_t{100} << 20);
  const char* argv[] = {self,         "--peak-set",
                        path.c_str(), ini.middle_section.c_str(),
                        kLookupKey,   nullptr};
  pid_t child;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) Fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (posix_spawn(&child, self, &actions, nullptr,
                  const_cast<char* const*>(argv), environ) != 0) {
    Fail("cannot start the memory child");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  char text[256] = {};
  ssize_t n = read(pipe_fds[0], text, sizeof text - 1);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  unsigned long long before = 0, after = 0;
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%llu %llu", &before, &after) != 2) {
    Fail("the memory child failed");
  }
  Record("w6.size", static_cast<double>(ini.bytes), 1);
  Record("w6.baseline", static_cast<double>(before), 1);
  Record("w6.peak", static_cast<double>(after), 1);
  std::remove(path.c_str());
}

int PeakSetChild(const char* path, const char* section, const char* key) {
  Product product;
  std::string error;
  if (!product.Load(&error)) return 2;
  const std::size_t before = PeakResidentBytes();
  Request request(Product::Request(u"setVal", {{u"path", Wide(path)},
                                               {u"section", Wide(section)},
                                               {u"key", Wide(key)},
                                               {u"value", u"memory"}}));
  std::u16string ignored;
  if (product.Sync(request.get(), &ignored) != 0) return 3;
  std::printf("%zu %zu\n", before, PeakResidentBytes());
  return 0;
}
#else
// Workload 7: the product DLL against the profile API on the 10 MB file.
void ProfileApi(Product& product, const Files& files) {
  const int reps = 7;
  const std::string pristine = files.Path("profile.orig");
  const std::string path = files.Path("profile.ini");
  RealisticIni ini = WriteRealisticIni(pristine, std::size_t{10} << 20);
  const std::u16string wpath = Wide(path);
  const std::u16string last = Wide(ini.last_section);
  const std::u16string middle = Wide(ini.middle_section);
  const std::u16string key = Wide(kLookupKey);
  auto restore = [&] {
    if (!CopyFile(pristine, path)) Fail("cannot restore " + path);
  };
  restore();

  Request get(Product::Request(
      u"getVal", {{u"path", wpath}, {u"section", last}, {u"key", key}}));
  std::u16string value;
  auto ours_get = [&] {
    if (product.Sync(get.get(), &value) != 0 || Narrow(value) != kLastValue) {
      Fail("getVal answered wrongly under Wine");
    }
  };
  Record("wine.w7.get.pellorin", MedianSeconds(reps, 1, nullptr, ours_get),
         reps);
  auto touch = [&] { Touch(wpath); };
  auto profile_get = [&] {
    if (Narrow(ProfileGet(wpath, last, key)) != kLastValue) {
      Fail("the profile API did not find the value");
    }
  };
  Record("wine.w7.get.profile", MedianSeconds(reps, 1, touch, profile_get),
         reps);

  int round = 0;
  auto ours_set = [&] {
    Request set(Product::Request(
        u"setVal", {{u"path", wpath},
                    {u"section", middle},
                    {u"key", key},
                    {u"value", u"written " + Wide(std::to_string(++round))}}));
    std::u16string ignored;
    if (product.Sync(set.get(), &ignored) != 0) Fail("setVal failed");
  };
  Record("wine.w7.set.pellorin", MedianSeconds(reps, 1, restore, ours_set),
         reps);
  auto restore_and_touch = [&] {
    restore();
    Touch(wpath);
  };
  auto profile_set = [&] {
    if (!ProfileSet(wpath, middle, key,
                    u"written " + Wide(std::to_string(++round)))) {
      Fail("the profile API could not write");
    }
  };
  Record("wine.w7.set.profile",
         MedianSeconds(reps, 1, restore_and_touch, profile_set), reps);
  ProfileFlush(wpath);
  std::remove(path.c_str());
  std::remove(pristine.c_str());
}
#endif

int Main(int argc, char** argv) {
#ifndef _WIN32
  if (argc == 5 && std::strcmp(argv[1], "--peak-set") == 0) {
    return PeakSetChild(argv[2], argv[3], argv[4]);
  }
  const std::string tag;
#else
  const std::string tag = "wine.";
#endif
  if (argc == 4 && std::strcmp(argv[1], "--exit-child") == 0) {
    return ExitChild(argv[2], std::atoi(argv[3]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--unload") == 0) {
    LoadFreeCycles(argv[2], tag);
    ProcessExit(argv[2], tag);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: pellorin_bench DIR [SIZE_MB...|call]\n");
    return 2;
  }
  Files files{argv[1]};
  Product product;
  std::string error;
  if (!product.Load(&error)) Fail(error);
  // "call" as the second argument measures the call cost alone.
  const bool call_only = argc >= 3 && std::strcmp(argv[2], "call") == 0;
#ifdef _WIN32
  if (!call_only) ProfileApi(product, files);
  CallCost(product, files, "wine.");
#else
  if (call_only) {
    CallCost(product, files, "");
    return 0;
  }
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i)
    sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1, 10, 100};
  for (std::size_t mb : sizes) ReadOneValue(product, files, mb);
  for (std::size_t mb : sizes) WriteOneValue(product, files, mb);
  Lists(product, files);
  CallCost(product, files, "");
  AsyncThroughput(product, files, "");
  PeakMemory(files, "/proc/self/exe");
#endif
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
