// A trace window that stops answering: trace lines wait for it a bounded
// time, then it gets no more lines until it answers again, and no command
// waits for it. Only real windows can keep a sender waiting (a stand-in
// window answers on the sending thread), so this runs on Windows only.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_fixture.h"
#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

TEST(TraceWindowTest, SilentWindowIsSkippedUntilItAnswersAgain) {
#ifndef _WIN32
  GTEST_SKIP() << "needs a real window that keeps its sender waiting";
#else
  LibraryLoader lib(PELLORIN_LIBRARY);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  ASSERT_EQ(lib.on_load(u"why"), 0);
  TraceWindow trace;
  TempFolder folder("pellorin-trace-", "silent");
  // Each command reads a missing file of its own, and says so in a line.
  auto fail = [&](int n) {
    const std::string path =
        folder.File("absent" + std::to_string(n) + ".ini").string();
    SysString text = HostAllocString(
        u"why.getVal," +
        Packet({u"rc", u"path", Utf16(path), u"section", u"A", u"key", u"x"}));
    SysString result = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.dispatch_sync(text, &result), 2);
    // No command waits for the trace window.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(500));
    HostFreeString(result);
    HostFreeString(text);
  };
  auto arrived = [&] {
    std::vector<int> seen;
    for (const std::string& line : TraceLines(trace.form)) {
      for (int n = 1; n <= 6; ++n) {
        const std::string name = "absent" + std::to_string(n) + ".ini";
        if (line.find(name) != std::string::npos) seen.push_back(n);
      }
    }
    return seen;
  };

  // The window takes 1 s over a message: the line waits 200 ms for it, and
  // the window is silent from then on.
  trace.form.SetBusy(1000);
  fail(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  for (int n = 2; n <= 4; ++n) fail(n);  // dropped: the window is silent
  ASSERT_TRUE(trace.form.WaitForMessages(1, 5000));
  trace.form.SetBusy(0);
  // After a second a line is tried again; the window answers, and gets the
  // lines that follow.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  fail(5);
  fail(6);
  for (int i = 0; i < 100 && arrived().size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Line 1 reached the window late (Windows hands over a message whose
  // sender gave up once the window takes it; here it had taken it already).
  EXPECT_EQ(arrived(), (std::vector<int>{1, 5, 6}));
  EXPECT_EQ(lib.on_unload(u"why"), 0);
#endif
}

}  // namespace
}  // namespace pellorin_test
