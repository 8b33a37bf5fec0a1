// The host stays in charge: run as real host processes (host_in_charge.c, a
// host in C in the style of the example host) with real windows under
// Windows. A free from the host's window procedure returns at once and the
// host goes on without a crash, with a running command's file whole; a
// trace window of another process that stopped answering delays none of a
// host's results. Stand-in windows handle messages on the sending thread
// and cannot stop answering, so these run on Windows only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace pellorin_test {
namespace {

// A generous correctness bound, as the issue asks: the free takes a few
// milliseconds.
constexpr long kFreeBoundMs = 500;

// Runs host_in_charge with args; its "name value" lines, with "exit" its
// exit code and "done" present when it finished.
std::map<std::string, std::string> RunHost(
    const std::vector<std::string>& args) {
  std::map<std::string, std::string> seen;
  ChildProcess host;
  if (!host.Start(ProgramName("host_in_charge"), args)) return seen;
  std::string line;
  while (host.ReadLine(&line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    seen[line.substr(0, space)] =
        space == std::string::npos ? "" : line.substr(space + 1);
  }
  seen["exit"] = std::to_string(host.Wait());
  return seen;
}

bool SeenDone(const std::map<std::string, std::string>& seen) {
  return seen.count("done") == 1;
}

long Number(const std::map<std::string, std::string>& seen,
            const std::string& name) {
  const auto it = seen.find(name);
  return it == seen.end() ? -1 : std::atol(it->second.c_str());
}

#ifdef _WIN32
#define WINDOWS_ONLY()
#else
#define WINDOWS_ONLY()                                                \
  GTEST_SKIP() << "needs real windows of real processes: a stand-in " \
                  "window answers on the sending thread"
#endif

// Two commands; the free comes from the window procedure as the first
// code arrives, while the second (a setVal on 3 MB) still runs. Several
// runs, as the crash this shows came every time.
TEST(HostInCharge, FreeFromTheWindowProcedureWithTwoCommands) {
  WINDOWS_ONLY();
  int running_at_free = 0;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    TempFolder folder("pellorin-charge-", "two");
    const auto seen =
        RunHost({"free-two", PELLORIN_LIBRARY, folder.File("").string()});
    ASSERT_TRUE(SeenDone(seen)) << "the host did not finish";
    EXPECT_EQ(Number(seen, "exit"), 0);
    EXPECT_GE(Number(seen, "free_ms"), 0);
    EXPECT_LE(Number(seen, "free_ms"), kFreeBoundMs);
    const std::string file = seen.count("file") ? seen.at("file") : "";
    EXPECT_TRUE(file == "old" || file == "new") << file;
    running_at_free += Number(seen, "setval_running") == 1 ? 1 : 0;
    // Nothing beside the host's files: no temporary file left behind.
    EXPECT_LE(folder.Entries(), 3u);
  }
  // The case that matters came about at least once.
  EXPECT_GE(running_at_free, 1);
}

// One command; the free comes from the window procedure that receives its
// first result, while the library's sender waits for that very procedure.
TEST(HostInCharge, FreeFromTheWindowProcedureWithOneCommand) {
  WINDOWS_ONLY();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    TempFolder folder("pellorin-charge-", "one");
    const auto seen =
        RunHost({"free-one", PELLORIN_LIBRARY, folder.File("").string()});
    ASSERT_TRUE(SeenDone(seen)) << "the host did not finish";
    EXPECT_EQ(Number(seen, "exit"), 0);
    EXPECT_GE(Number(seen, "free_ms"), 0);
    EXPECT_LE(Number(seen, "free_ms"), kFreeBoundMs);
  }
}

// Another process opens a trace window and stops handling messages; a host
// without a trace window of its own sends its failing commands' lines
// there. Every code still arrives as fast as without that window.
TEST(HostInCharge, HungForeignTraceWindowDelaysNoResult) {
  WINDOWS_ONLY();
  constexpr int kRounds = 8;
  TempFolder folder("pellorin-charge-", "trace");
  const std::string where = folder.File("").string();
  const auto alone =
      RunHost({"timed", PELLORIN_LIBRARY, where, std::to_string(kRounds)});
  ASSERT_TRUE(SeenDone(alone));
  ASSERT_EQ(Number(alone, "rounds"), kRounds);

  ChildProcess viewer;
  const std::string wake = folder.File("wake").string();
  const std::string end = folder.File("end").string();
  ASSERT_TRUE(
      viewer.Start(ProgramName("host_in_charge"), {"trace-window", wake, end}));
  std::string line;
  ASSERT_TRUE(viewer.ReadLine(&line));
  ASSERT_EQ(line.substr(0, 5), "ready");
  const auto beside_hung =
      RunHost({"timed", PELLORIN_LIBRARY, where, std::to_string(kRounds)});
  ASSERT_TRUE(SeenDone(beside_hung));
  EXPECT_EQ(Number(beside_hung, "rounds"), kRounds);
  EXPECT_LE(Number(beside_hung, "latency_max_ms"),
            Number(alone, "latency_max_ms") + kFreeBoundMs);

  // Once the viewer answers, a host's lines reach it: it is the window the
  // lines went to. (What it was sent while hung is not counted: Windows
  // hands it over later, Wine drops a send that gave up waiting.)
  WriteFileBytes(wake, "");
  const auto beside_awake =
      RunHost({"timed", PELLORIN_LIBRARY, where, std::to_string(kRounds)});
  EXPECT_TRUE(SeenDone(beside_awake));
  WriteFileBytes(end, "");
  std::map<std::string, std::string> viewer_saw;
  while (viewer.ReadLine(&line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) {
      viewer_saw[line.substr(0, space)] = line.substr(space + 1);
    }
  }
  EXPECT_EQ(viewer.Wait(), 0);
  EXPECT_GE(Number(viewer_saw, "trace_lines"), kRounds);
}

}  // namespace
}  // namespace pellorin_test
