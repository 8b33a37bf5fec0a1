// Soak: asynchronous commands through the message pump to a real window,
// from several host threads at once, in rounds. Loads the built product
// library as a host does, runs getVal on a small INI file, and checks that
// every value and every return code arrives exactly once (the value before
// its code), and that the process's memory after the last round is within
// 10% of its memory after the first. Prints the figures; exit code 0 when
// everything held.
//
//   soak_dispatch [COMMANDS=100000] [THREADS=8] [ROUND=10000]
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
// psapi.h builds on the types of windows.h.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <malloc.h>
#endif

#include "client/test_window.h"
#include "tests/support/library_loader.h"

namespace {

using pellorin_test::HostAllocString;
using pellorin_test::HostFreeString;
using pellorin_test::LibraryLoader;
using pellorin_test::Packet;
using pellorin_test::ParsePacket;

const std::u16string kResultMarker = u"" PELLORIN_RESULT_MARKER;
// Commands in flight at most, across all host threads: a host that sends
// faster than the commands finish only grows the number of threads.
constexpr long kInFlight = 64;
constexpr int kKeys = 10;

std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Private memory and resident set of this process, in KiB; natively also
// the bytes the C heap has handed out and not taken back, which tells a
// leak from allocator fragmentation.
struct Memory {
  std::size_t private_kib = 0;
  std::size_t resident_kib = 0;
  std::size_t heap_in_use_kib = 0;
};

Memory ProcessMemory() {
  Memory m;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) {
    m.private_kib = c.PagefileUsage / 1024;
    m.resident_kib = c.WorkingSetSize / 1024;
  }
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) == 0)
      m.private_kib = std::strtoul(line.c_str() + 7, nullptr, 10);
    if (line.rfind("VmRSS:", 0) == 0)
      m.resident_kib = std::strtoul(line.c_str() + 6, nullptr, 10);
  }
  m.heap_in_use_kib = mallinfo2().uordblks / 1024;
#endif
  return m;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? std::atol(argv[1]) : 100000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  const long round = argc > 3 ? std::atol(argv[3]) : 10000;
  if (total <= 0 || threads <= 0 || round <= 0 || total % round != 0 ||
      round % threads != 0) {
    std::fprintf(stderr,
                 "COMMANDS must be a multiple of ROUND, ROUND of THREADS\n");
    return 2;
  }

  {
    std::ofstream ini("soak.ini", std::ios::binary);
    ini << "[S]\r\n";
    for (int k = 0; k < kKeys; ++k) ini << "k" << k << "=val" << k << "\r\n";
  }
  LibraryLoader lib(PELLORIN_LIBRARY);
  if (!lib.Loaded()) {
    std::fprintf(stderr, "cannot load %s: %s\n", PELLORIN_LIBRARY,
                 lib.Error().c_str());
    return 2;
  }
  pellorin_client::TestWindow window;
  if (window.handle() == 0) {
    std::fprintf(stderr, "cannot create the receiving window\n");
    return 2;
  }
  const std::int32_t loaded = lib.on_load(u"ini");
  if (loaded != 0) {
    std::fprintf(stderr, "OnLoad of the instance ini returned %d\n", loaded);
    return 2;
  }
  lib.set(u"Plugin_Window",
          U16(std::to_string(window.handle_as_int())).c_str());

  std::printf(
      "soak: %ld asynchronous getVal commands from %d host threads, "
      "at most %ld in flight, in rounds of %ld\n",
      total, threads, kInFlight, round);
  std::vector<std::uint8_t> values(static_cast<std::size_t>(total));
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(total));
  std::atomic<long> dispatched{0};
  std::atomic<long> refused{0};
  long errors = 0;
  Memory first{}, last{};
  const auto start = std::chrono::steady_clock::now();

  for (long base = 0; base < total; base += round) {
    dispatched = 0;
    const long per_thread = round / threads;
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t) {
      hosts.emplace_back([&, t] {
        for (long j = 0; j < per_thread; ++j) {
          const long i = base + t * per_thread + j;
          // Two messages per finished command: its value and its code.
          while (dispatched.load() -
                     static_cast<long>(window.MessageCount() / 2) >=
                 kInFlight) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          const std::u16string id = U16(std::to_string(i));
          const std::u16string request =
              u"ini.getVal," +
              Packet({u"c" + id, u"path", u"soak.ini", u"section", u"S", u"key",
                      U16("k" + std::to_string(i % kKeys)), u"result",
                      u"v" + id});
          platform::SysString text = HostAllocString(request);
          if (lib.dispatch(text) != 0) refused.fetch_add(1);
          HostFreeString(text);
          dispatched.fetch_add(1);
        }
      });
    }
    for (std::thread& h : hosts) h.join();
    const std::size_t expected = static_cast<std::size_t>(2 * round);
    if (!window.WaitForMessages(expected, 120000)) {
      std::printf("round at %ld: only %zu of %zu messages arrived\n", base,
                  window.MessageCount(), expected);
      ++errors;
    }
    for (const pellorin_client::CopyData& r : window.Messages()) {
      std::vector<std::u16string> f;
      if (r.text.compare(0, kResultMarker.size(), kResultMarker) == 0) {
        f = ParsePacket(r.text, kResultMarker.size());
      }
      long i = -1;
      if (f.size() == 2 && f[0].size() > 1)
        i = std::atol(std::string(f[0].begin() + 1, f[0].end()).c_str());
      if (i < base || i >= base + round) {
        ++errors;  // not a message of this round
        continue;
      }
      if (f[0][0] == u'v') {
        if (f[1] != U16("val" + std::to_string(i % kKeys))) ++errors;
        ++values[i];
      } else if (f[0][0] == u'c') {
        if (f[1] != u"0" || values[i] != 1) ++errors;  // the value comes first
        ++codes[i];
      } else {
        ++errors;
      }
    }
    window.ClearMessages();
    for (long i = base; i < base + round; ++i) {
      if (values[i] != 1 || codes[i] != 1) ++errors;
    }
    const Memory m = ProcessMemory();
    if (base == 0) first = m;
    last = m;
    std::printf(
        "  after %6ld commands: %7.1f s, private %zu KiB, resident %zu KiB",
        base + round, Seconds(start), m.private_kib, m.resident_kib);
#ifndef _WIN32
    std::printf(", heap in use %zu KiB", m.heap_in_use_kib);
#endif
    std::printf(", errors so far %ld\n", errors);
    std::fflush(stdout);
  }

  const double growth =
      first.private_kib == 0
          ? 0.0
          : 100.0 *
                (static_cast<double>(last.private_kib) - first.private_kib) /
                first.private_kib;
  // Natively, glibc keeps the arenas and stacks of finished threads for
  // reuse, so the process's private memory creeps with every new thread
  // whatever the library does; what the library holds is the heap in use.
#ifdef _WIN32
  const bool memory_ok = last.private_kib * 10 <= first.private_kib * 11;
#else
  const bool memory_ok =
      last.heap_in_use_kib * 10 <= first.heap_in_use_kib * 11;
  std::printf(
      "soak: heap in use %zu KiB after the first round, %zu KiB after the last "
      "(the native limit: +10%%)\n",
      first.heap_in_use_kib, last.heap_in_use_kib);
#endif
  std::printf(
      "soak: %ld commands in %.1f s (%.0f per second); refused by Dispatch: "
      "%ld; "
      "missing, duplicate, out-of-order or wrong messages: %ld\n",
      total, Seconds(start), total / Seconds(start), refused.load(), errors);
  std::printf(
      "soak: private memory %zu KiB after the first round, %zu KiB after the "
      "last "
      "(%+.1f%%; the limit under Windows: +10%%)\n",
      first.private_kib, last.private_kib, growth);
  lib.on_unload(u"ini");
  std::remove("soak.ini");
  const bool ok = errors == 0 && refused.load() == 0 && memory_ok;
  std::printf("soak: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
