// Command threads and the trace window seen from a host: failing thread
// creation with its trace lines, the search for the trace window, unloading
// while commands run or messages wait, and a concurrent stress run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/support/host_fixture.h"

namespace pellorin_test {
namespace {

using FailFn = void(PELLORIN_CALL*)(std::int32_t n);

class CommandThreadsTest : public HostFixture {
 protected:
  void FailThreadCreations(std::int32_t n) {
    auto fail =
        reinterpret_cast<FailFn>(lib_->Symbol("TestFailThreadCreations"));
    ASSERT_NE(nullptr, fail);
    fail(n);
  }

};

// "Punting.  #<n>,  Error 0x<8 hex digits>"
void ExpectPunting(const std::string& line, int n) {
  const std::string prefix = "Punting.  #" + std::to_string(n) + ",  Error 0x";
  ASSERT_EQ(prefix.size() + 8, line.size()) << line;
  EXPECT_EQ(prefix, line.substr(0, prefix.size()));
  EXPECT_EQ(std::string::npos,
            line.find_first_not_of("0123456789abcdef", prefix.size()))
      << line;
}

TEST_F(CommandThreadsTest, TwoFailedCreationsAreTracedAndTheCommandRuns) {
  TraceWindow trace("ThunderRT6FormDC", "ThunderRT6PictureBoxDC",
                    kTraceWindowMarker);
  FailThreadCreations(2);
  ASSERT_EQ(0, Async(Request(u"code", {u"rc", u"code", u"0"})));
  ASSERT_TRUE(window_->WaitForMessages(1, 5000));
  EXPECT_EQ(ResultText(u"rc", u"0"), window_->Messages()[0].text);
  ASSERT_TRUE(trace.form.WaitForMessages(3, 5000));
  ASSERT_TRUE(WaitIdle());
  const auto lines = TraceLines(trace.form);
  ASSERT_EQ(3u, lines.size());
  ExpectPunting(lines[0], 1);
  ExpectPunting(lines[1], 2);
  EXPECT_EQ("*********************  Punted 2 times", lines[2]);
  EXPECT_EQ(0u, trace.box.MessageCount());

  // The count runs on across calls.
  trace.form.ClearMessages();
  FailThreadCreations(1);
  std::u16string result;
  EXPECT_EQ(0, Sync(Request(u"code", {u"rc"}), &result));
  ASSERT_TRUE(trace.form.WaitForMessages(2, 5000));
  const auto more = TraceLines(trace.form);
  ExpectPunting(more[0], 3);
  EXPECT_EQ("*********************  Punted 1 times", more[1]);
}

TEST_F(CommandThreadsTest, TenFailedCreationsGiveResourceError) {
  TraceWindow trace("ThunderRT6FormDC", "ThunderRT6PictureBoxDC",
                    kTraceWindowMarker);
  FailThreadCreations(10);
  EXPECT_EQ(-6, Async(Request(u"code", {u"rc"})));
  ASSERT_TRUE(window_->WaitForMessages(1, 5000));
  EXPECT_EQ(ResultText(u"rc", u"-6"), window_->Messages()[0].text);
  ASSERT_TRUE(trace.form.WaitForMessages(12, 5000));
  auto lines = TraceLines(trace.form);
  ASSERT_EQ(12u, lines.size());
  for (int i = 0; i < 10; ++i) ExpectPunting(lines[i], i + 1);
  EXPECT_EQ("*********************  Punted 10 times", lines[10]);
  EXPECT_EQ("Problem creating a thread!  Failure #1", lines[11]);

  // Synchronously: -6 and an empty result string in place of the old one.
  trace.form.ClearMessages();
  FailThreadCreations(10);
  std::u16string result;
  EXPECT_EQ(-6, Sync(Request(u"aba", {u"rc"}), &result));
  EXPECT_EQ(u"0000000000", result);
  ASSERT_TRUE(trace.form.WaitForMessages(12, 5000));
  lines = TraceLines(trace.form);
  ExpectPunting(lines[0], 11);
  EXPECT_EQ("Problem creating a thread!  Failure #2", lines[11]);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(1u, window_->MessageCount());
}

TEST_F(CommandThreadsTest, TraceWindowSearch) {
  // Windows that do not qualify.
  TraceWindow lower_text("ThunderRT6FormDC", "ThunderRT6PictureBoxDC",
                         "6e9283a435e84d2093e7a75619154548");
  TraceWindow wrong_form("ThunderRT6Form", "ThunderRT6PictureBoxDC",
                         kTraceWindowMarker);
  TraceWindow no_box("ThunderRT6FormDC", "ThunderRT6Frame", kTraceWindowMarker);
  std::u16string result;
  FailThreadCreations(1);
  ASSERT_EQ(0, Sync(Request(u"code", {u"rc"}), &result));
  ASSERT_TRUE(WaitIdle());

  // Two that qualify; the later one is earlier in Z order and wins. The form
  // class may be in any case with other text around it.
  TraceWindow older("xxthunderrt6formdcYY", "ThunderRT6PictureBoxDC",
                    kTraceWindowMarker);
  TraceWindow newer("ThunderRT6FORMDC", "ThunderRT6PictureBoxDC",
                    kTraceWindowMarker);
  FailThreadCreations(1);
  ASSERT_EQ(0, Sync(Request(u"code", {u"rc"}), &result));
  ASSERT_TRUE(newer.form.WaitForMessages(2, 5000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, older.form.MessageCount());

  // The host window is never chosen, even on top and carrying the box.
  TraceWindow host("ThunderRT6FormDC", "ThunderRT6PictureBoxDC",
                   kTraceWindowMarker);
  SetWindow(host.form.handle());
  FailThreadCreations(1);
  ASSERT_EQ(0, Sync(Request(u"code", {u"rc"}), &result));
  ASSERT_TRUE(newer.form.WaitForMessages(4, 5000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, host.form.MessageCount());
  EXPECT_EQ(0u, older.form.MessageCount());

  EXPECT_EQ(0u, lower_text.form.MessageCount());
  EXPECT_EQ(0u, wrong_form.form.MessageCount());
  EXPECT_EQ(0u, no_box.form.MessageCount());
}

// Window classes are registered per process and without regard to case on
// Windows: a second spelling of a class already registered reads back in the
// first spelling. The case is only meaningful where the box's class reads
// back as created, as in a process of its own.
TEST_F(CommandThreadsTest, PictureBoxClassDiffersOnlyInCase) {
  TraceWindow lower_box("ThunderRT6FormDC", "thunderrt6pictureboxdc",
                        kTraceWindowMarker);
  char cls[64] = {};
  platform::WindowClassName(lower_box.box.handle(), cls, sizeof cls);
  if (std::string(cls) != "thunderrt6pictureboxdc") {
    GTEST_SKIP() << "the class was registered before as " << cls;
  }
  std::u16string result;
  FailThreadCreations(1);
  ASSERT_EQ(0, Sync(Request(u"code", {u"rc"}), &result));
  ASSERT_TRUE(WaitIdle());
  // A trace would have been queued by the time the call returned.
  EXPECT_EQ(0u, lower_box.form.MessageCount());
  EXPECT_EQ(0u, lower_box.box.MessageCount());
}

TEST_F(CommandThreadsTest, UnloadWhileACommandRunsDeliversNothingMore) {
  ASSERT_EQ(0,
            Async(Request(u"sleep", {u"rc", u"ms", u"300", u"result", u"r"})));
  ASSERT_EQ(1, GetNumber(u"Plugin_Commands_Pending"));
  // Let the handler get into its sleep: a thread ended before it ever ran
  // frees nothing (as a terminated thread frees nothing), which the leak
  // checker of the sanitizer build would report.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  lib_->Unload();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(0u, window_->MessageCount());
}

TEST_F(CommandThreadsTest, UnloadSendsWhatIsStillQueued) {
  window_->SetBusy(100);
  ASSERT_EQ(0, Async(Request(u"aba", {u"rc"})));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (GetNumber(u"Plugin_Commands_Pending") != 0 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(GetNumber(u"Plugin_Messages_Pending"), 1);
  lib_->Unload();
  // Unloading returned only after everything was sent.
  const std::vector<std::u16string> expected = {
      ResultText(u"a", u"1"), ResultText(u"b", u"2"), ResultText(u"a", u"3"),
      ResultText(u"rc", u"0")};
  std::vector<std::u16string> got;
  for (const auto& m : window_->Messages()) got.push_back(m.text);
  EXPECT_EQ(expected, got);
}

TEST_F(CommandThreadsTest, ConcurrentMixedCalls) {
  pellorin_client::TestWindow other;
  ASSERT_EQ(0, SetText(u"Plugin_Moniker", Packet({u"data", u"C:\\App"})));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};

  // Instances, monikers and the window change while calls run.
  std::thread changer([&] {
    for (int i = 0; !stop.load(); ++i) {
      if (i % 2 == 0) {
        lib_->on_load(u"t2");
      } else {
        lib_->on_unload(u"t2");
      }
      SetText(u"Plugin_Moniker",
              Packet({u"data", i % 2 ? u"C:\\App" : u"C:\\App\\",
                      u"m" + Utf16(std::to_string(i % 5)), u"D:\\"}));
      SetWindow(i % 2 ? window_->handle() : other.handle());
      std::this_thread::yield();
    }
  });

  constexpr int kCallers = 64;
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        SysString result = HostAllocString(u"");
        SysString req = nullptr;
        switch ((t + round) % 4) {
          case 0:
            req = HostAllocString(Request(u"aba", {u"rc"}));
            if (lib_->dispatch_sync(req, &result) != 0 ||
                HostStringText(result) !=
                    u"00000000040000000001a000000000130000000001b00000000012") {
              ++failures;
            }
            break;
          case 1: {
            req = HostAllocString(Request(
                u"echo", {u"rc", u"path", u"data\\x.ini", u"result", u"r"}));
            const std::int32_t code = lib_->dispatch_sync(req, &result);
            const std::u16string text = HostStringText(result);
            // The path is "C:\App" or "C:\App\", as the changer set it.
            if (code != 0 ||
                (text != u"00000000020000000001r0000000012C:\\App\\x.ini" &&
                 text != u"00000000020000000001r0000000013C:\\App\\\\x.ini")) {
              ++failures;
            }
            break;
          }
          case 2:
            req = HostAllocString(Request(u"aba", {u"rc"}));
            if (lib_->dispatch(req) != 0) ++failures;
            break;
          default: {
            req = HostAllocString(u"t2.code," + Packet({u"rc", u"code", u"2"}));
            const std::int32_t code = lib_->dispatch_sync(req, &result);
            if (code != 2 && code != -2) ++failures;
            break;
          }
        }
        HostFreeString(req);
        HostFreeString(result);
      }
    });
  }
  for (auto& c : callers) c.join();
  stop = true;
  changer.join();
  EXPECT_EQ(0, failures.load());
  ASSERT_TRUE(WaitIdle(20000));
  // Every asynchronous call delivered its four messages to one of the two
  // windows.
  const std::size_t async_calls = kCallers;  // one round in four, per caller
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window_->MessageCount() + other.MessageCount() < 4 * async_calls &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(4 * async_calls, window_->MessageCount() + other.MessageCount());
}

}  // namespace
}  // namespace pellorin_test
