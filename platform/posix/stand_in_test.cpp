#include <gtest/gtest.h>

#include <atomic>

#include "platform/posix/stand_in_com.h"
#include "platform/posix/stand_in_threads.h"
#include "platform/posix/stand_in_windows.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace platform {
namespace {

TEST(StandInComTest, CountsPerThread) {
  // Both counts are taken relative to their values on entry, so initialisation done earlier does
  // not affect the checks.
  const int depth = stand_in::ComInitDepth();
  const long calls = stand_in::ComInitCalls();
  CoInitialize();
  CoInitialize();
  EXPECT_EQ(stand_in::ComInitDepth(), depth + 2);
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t {
        return static_cast<std::uint32_t>(stand_in::ComInitDepth());
      },
      nullptr, nullptr);
  // The thread is created suspended, so it runs only after ResumeThread, and the handle is closed
  // only after the thread has ended.
  ResumeThread(thread);
  WaitForSingleObject(thread, kInfinite);
  CloseHandle(thread);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(stand_in::ComInitDepth(), depth);
  // Only CoInitialize calls are counted, so the two uninitialisations leave the total at two more
  // than before.
  EXPECT_EQ(stand_in::ComInitCalls(), calls + 2);
}

// TerminateThread is exercised on the stand-in only: under Wine it now and
// then brings the whole process down, so the Windows build leaves it to the
// system.
TEST(StandInThreadTest, TerminatedSuspendedThreadNeverRuns) {
  static std::atomic<bool> ran{false};
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t {
        ran = true;
        return 0;
      },
      nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread is terminated before it is resumed, so ThreadStart sees the mark and never calls
  // the procedure. The resume still lets the thread end, which signals its handle.
  TerminateThread(thread, 0xFFFFFFFFu);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), kWaitObject0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(StandInThreadTest, TerminatedRunningThreadIsOnlyMarked) {
  static std::atomic<bool> started{false};
  static std::atomic<bool> release{false};
  static std::atomic<bool> saw_cut_off{false};
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t {
        started = true;
        while (!release) Sleep(1);
        saw_cut_off = stand_in::CurrentThreadTerminated();
        return 0;
      },
      nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  while (!started) Sleep(1);
  EXPECT_FALSE(stand_in::IsTerminated(thread));
  // The thread is only marked. It keeps spinning until release is set, which the timed-out wait
  // below shows.
  TerminateThread(thread, 0xFFFFFFFFu);
  EXPECT_TRUE(stand_in::IsTerminated(thread));
  // It cannot be stopped: it ends when it returns, and knows it was cut off.
  EXPECT_EQ(WaitForSingleObject(thread, 20), kWaitTimeout);
  release = true;
  // Once released, the procedure returns, and only then is the thread signalled as ended.
  EXPECT_EQ(WaitForSingleObject(thread, 10000), kWaitObject0);
  EXPECT_TRUE(saw_cut_off);
  CloseHandle(thread);
}

TEST(StandInWindowsTest, DestroyingAParentDestroysItsChildren) {
  const Window parent =
      stand_in::CreateStandInWindow(0, "Parent", "", nullptr, nullptr);
  const Window first =
      stand_in::CreateStandInWindow(parent, "A", "", nullptr, nullptr);
  const Window second =
      stand_in::CreateStandInWindow(parent, "B", "", nullptr, nullptr);
  // Children in the order of creation.
  EXPECT_EQ(RelatedWindow(parent, WindowRelation::kChild), first);
  EXPECT_EQ(RelatedWindow(first, WindowRelation::kNext), second);
  // The made-up number is not an existing window, so it is refused as a parent.
  EXPECT_EQ(stand_in::CreateStandInWindow(12345678, "X", "", nullptr, nullptr),
            0u);
  EXPECT_TRUE(stand_in::SetStandInWindowText(second, "renamed"));
  char buf[16];
  // The count is the seven characters of "renamed", without the terminator.
  EXPECT_EQ(WindowText(second, buf, sizeof buf), 7);
  EXPECT_TRUE(stand_in::DestroyStandInWindow(parent));
  // The first child went with its parent, so it no longer exists.
  EXPECT_FALSE(stand_in::DestroyStandInWindow(first));
  EXPECT_EQ(WindowClassName(second, buf, sizeof buf), 0);
  // A message to a destroyed window is not delivered.
  EXPECT_FALSE(SendCopyData(first, 0, "", 0));
}

TEST(StandInWindowsTest, HandlerMayDestroyItsOwnWindow) {
  struct Self {
    static void OnCopyData(void* context, Window w, std::uintptr_t, const void*,
                           std::uint32_t) {
      *static_cast<bool*>(context) = stand_in::DestroyStandInWindow(w);
    }
  };
  bool destroyed = false;
  const Window w = stand_in::CreateStandInWindow(0, "Self", "",
                                                 &Self::OnCopyData, &destroyed);
  // The send succeeds because the window existed when the message was sent.
  EXPECT_TRUE(SendCopyData(w, 0, "", 0));
  EXPECT_TRUE(destroyed);
  // The handler destroyed the window, so the second send fails.
  EXPECT_FALSE(SendCopyData(w, 0, "", 0));
}

}  // namespace
}  // namespace platform
