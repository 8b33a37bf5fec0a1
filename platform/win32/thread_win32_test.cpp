// How threads of ours start and end around the loader lock: a start waits
// until the thread runs its procedure, and an unload ends a thread that has
// done its last step so: one whose next instruction still lies in this
// module is terminated; one that is in system code is left alone, since it
// may be waiting there for the loader lock that the unload holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/thread.h"

namespace platform {
namespace {

constexpr std::uint32_t kLongWait = 10000;

std::atomic<bool> g_leaving{false};
std::atomic<bool> g_release{false};

struct Entering {
  Handle entered = nullptr;
  std::atomic<bool> ran{false};
};

// A thread created while a library is being loaded could not enter before
// the load has ended: the start waits until it has.
TEST(StartThreadTest, ReturnsOnlyOnceTheThreadRunsItsProcedure) {
  Entering e;
  e.entered = NewSemaphore(0, 1);
  Handle thread = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        auto* e = static_cast<Entering*>(arg);
        e->ran = true;
        ReleaseSemaphore(e->entered, 1);
        Sleep(50);
        return 0;
      },
      &e, nullptr);
  ASSERT_NE(thread, nullptr);
  StartThread(thread, e.entered);
  EXPECT_TRUE(e.ran);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  CloseHandle(thread);
}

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

// A command that did not unwind in time is terminated only while it runs
// this module's own code, never inside the system (where it may hold the
// heap's lock, for one).
TEST(LeavingThreadTest, UnfinishedThreadIsTerminatedOnlyInThisModule) {
  g_release = false;
  HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Handle waiting = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        ::WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE);
        return 7;
      },
      wake, nullptr);
  Handle spinning = CreateSuspendedThread(
      [](void*) -> std::uint32_t {
        while (!g_release) {
        }
        return 0;
      },
      nullptr, nullptr);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(spinning, nullptr);
  ResumeThread(waiting);
  ResumeThread(spinning);
  Sleep(50);
  EXPECT_FALSE(TerminateInLibraryCode(waiting, 5));
  EXPECT_EQ(WaitForSingleObject(waiting, 100), kWaitTimeout);
  EXPECT_TRUE(TerminateInLibraryCode(spinning, 5));
  ASSERT_EQ(WaitForSingleObject(spinning, kLongWait), kWaitObject0);
  DWORD code = 0;
  GetExitCodeThread(spinning, &code);
  EXPECT_EQ(code, 5u);
  SetEvent(wake);
  ASSERT_EQ(WaitForSingleObject(waiting, kLongWait), kWaitObject0);
  g_release = true;
  CloseHandle(spinning);
  CloseHandle(waiting);
  CloseHandle(wake);
}

}  // namespace
}  // namespace platform
