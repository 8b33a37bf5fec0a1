// How an unload ends a thread of ours that has done its last step: one
// whose next instruction still lies in this module is terminated; one that
// is in system code is left alone, since it may be waiting there for the
// loader lock that the unload holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/thread.h"

namespace platform {
namespace {

constexpr std::uint32_t kLongWait = 10000;

std::atomic<bool> g_leaving{false};
std::atomic<bool> g_release{false};

TEST(LeavingThreadTest, ThreadStillInThisModuleIsTerminated) {
  g_leaving = false;
  g_release = false;
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t {
        g_leaving = true;
        while (!g_release) {
        }
        return 0;
      },
      nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  while (!g_leaving) Sleep(1);
  EXPECT_TRUE(EndLeavingThread(thread, 0));
  ASSERT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  g_release = true;
  CloseHandle(thread);
}

TEST(LeavingThreadTest, ThreadInSystemCodeIsLeftAlone) {
  g_leaving = false;
  HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Handle thread = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        g_leaving = true;
        ::WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE);
        return 7;
      },
      wake, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  while (!g_leaving) Sleep(1);
  Sleep(50);  // into the wait
  EXPECT_TRUE(EndLeavingThread(thread, 0));
  EXPECT_EQ(WaitForSingleObject(thread, 100), kWaitTimeout);
  SetEvent(wake);
  ASSERT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  CloseHandle(wake);
}

}  // namespace
}  // namespace platform
