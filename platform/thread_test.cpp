/*
 * Tests the thread, semaphore and wait services. Each thread is created suspended, then run with
 * ResumeThread or StartThread, and the test waits on its handle for at most kLongWait, so a broken
 * service fails the test instead of hanging it. Probe and Entering reach the thread procedure
 * through arg. Their atomic fields are written by the new thread and read by the test thread.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/fault.h"

namespace platform {
namespace {

constexpr std::uint32_t kLongWait = 10000;  // only reached when broken

struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<std::uint32_t> id{0};
};

std::uint32_t MarkRun(void* arg) {
  auto* probe = static_cast<Probe*>(arg);
  probe->id = CurrentThreadId();
  probe->ran = true;
  return 0;
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume) {
  Probe probe;
  std::uint32_t id = 0;
  Handle thread = CreateSuspendedThread(&MarkRun, &probe, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  // Gives a thread that ran too early time to set ran before it is checked.
  Sleep(50);
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitTimeout);
  ResumeThread(thread);
  ASSERT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  EXPECT_TRUE(probe.ran);
  // The id written by CreateSuspendedThread matches the one the thread sees for itself.
  EXPECT_EQ(probe.id, id);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, HandleIsSignalledWhenTheThreadExits) {
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t { ExitThread(1); }, nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  SetTimeCriticalPriority(thread);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitObject0);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, ArmedCreationFailuresAreConsumedOneByOne) {
  // Arms two failures: each creation uses one up, and the third creation succeeds.
  fault::FailThreadCreations(2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(CreateSuspendedThread(&MarkRun, nullptr, nullptr), nullptr);
    EXPECT_EQ(LastError(), 8u);  // ERROR_NOT_ENOUGH_MEMORY
  }
  Probe probe;
  Handle thread = CreateSuspendedThread(&MarkRun, &probe, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  EXPECT_TRUE(probe.ran);
  CloseHandle(thread);

  fault::FailThreadCreations(5);
  // Reset disarms the five remaining failures, so the next creation succeeds.
  fault::Reset();
  thread = CreateSuspendedThread(&MarkRun, &probe, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  CloseHandle(thread);
}

// A procedure that releases its entered semaphore as its first step.
struct Entering {
  Handle entered = nullptr;
  std::atomic<bool> ran{false};
  std::atomic<bool> leaving{false};
};

TEST(ThreadTest, StartRunsTheThreadWhichReleasesEntered) {
  Entering e;
  e.entered = NewSemaphore(0, 1);
  // The procedure releases entered as its first step, as StartThread requires.
  Handle thread = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        auto* e = static_cast<Entering*>(arg);
        e->ran = true;
        return ReleaseSemaphore(e->entered, 1) ? 0 : 1;
      },
      &e, nullptr);
  ASSERT_NE(thread, nullptr);
  StartThread(thread, e.entered);  // closes entered once it has served
  ASSERT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  EXPECT_TRUE(e.ran);
  CloseHandle(thread);
}

TEST(ThreadTest, StartReturnsWhenTheThreadEndsWithoutEntering) {
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t { return 0; }, nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread ends without releasing the semaphore, so StartThread has to return because the
  // thread ended. The semaphore is handed over with the call, so the test does not close it.
  StartThread(thread, NewSemaphore(0, 1));
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  CloseHandle(thread);
}

TEST(ThreadTest, ALeavingThreadRunsNoMoreOfOurCodeOnceEnded) {
  Entering e;
  Handle thread = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        static_cast<Entering*>(arg)->leaving = true;
        return 0;
      },
      &e, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  while (!e.leaving) Sleep(1);
  EXPECT_TRUE(EndLeavingThread(thread, kLongWait));
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  CloseHandle(thread);
}

TEST(SemaphoreTest, CountsAndMaximum) {
  Handle s = NewSemaphore(1, 2);
  ASSERT_NE(s, nullptr);
  // Trace: the count starts at 1 and falls to 0, so the next wait times out. Releasing 2 raises it
  // to 2. One more would make 3, past the maximum of 2, so that release fails and the count stays
  // 2. Two waits succeed, and a third times out after 10 ms.
  EXPECT_EQ(WaitForSingleObject(s, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(s, 0), kWaitTimeout);
  EXPECT_TRUE(ReleaseSemaphore(s, 2));
  EXPECT_FALSE(ReleaseSemaphore(s, 1));  // past the maximum
  EXPECT_EQ(WaitForSingleObject(s, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(s, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(s, 10), kWaitTimeout);
  EXPECT_TRUE(CloseHandle(s));
}

TEST(SemaphoreTest, LowestSignalledIndexWinsAWaitForAny) {
  Handle stop = NewSemaphore(0, 1);
  Handle work = NewSemaphore(0, 0x7FFFFFFF);
  const Handle both[] = {stop, work};
  ASSERT_TRUE(ReleaseSemaphore(work, 2));
  ASSERT_TRUE(ReleaseSemaphore(stop, 1));
  // Both semaphores are signalled, so stop at index 0 wins. Then work is taken twice, once for
  // each unit released, and after that nothing is left.
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), kWaitObject0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), kWaitTimeout);
  CloseHandle(stop);
  CloseHandle(work);
}

TEST(SemaphoreTest, WaitForAllTakesEveryObjectTogether) {
  Handle a = NewSemaphore(1, 1);
  Handle b = NewSemaphore(0, 1);
  const Handle both[] = {a, b};
  // a has 1 and b has 0, so a wait for all fails without taking a's unit.
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), kWaitTimeout);
  // Nothing was taken from a by the failed wait.
  ASSERT_TRUE(ReleaseSemaphore(b, 1));
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), kWaitObject0);
  // The wait for all took one unit from each, leaving both at 0.
  EXPECT_EQ(WaitForSingleObject(a, 0), kWaitTimeout);
  EXPECT_EQ(WaitForSingleObject(b, 0), kWaitTimeout);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(SemaphoreTest, ReleaseFromAnotherThreadWakesTheWaiter) {
  Handle s = NewSemaphore(0, 1);
  Handle thread = CreateSuspendedThread(
      [](void* arg) -> std::uint32_t {
        // The delay lets the test thread block in its infinite wait before the release.
        Sleep(20);
        ReleaseSemaphore(static_cast<Handle>(arg), 1);
        return 0;
      },
      s, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(s, kInfinite), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWait), kWaitObject0);
  CloseHandle(thread);
  CloseHandle(s);
}

TEST(SemaphoreTest, ThreadAndSemaphoreInOneWait) {
  Handle s = NewSemaphore(0, 1);
  Handle thread = CreateSuspendedThread(
      [](void*) -> std::uint32_t { return 0; }, nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  const Handle both[] = {s, thread};
  ResumeThread(thread);
  // s is never released, so only the thread handle at index 1, signalled when its thread ends, can
  // end the wait.
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, kLongWait),
            kWaitObject0 + 1);
  CloseHandle(thread);
  CloseHandle(s);
}

TEST(SemaphoreTest, InvalidCountsCreateNothing) {
  // An initial count above the maximum, a negative initial count and a maximum of 0 are each
  // refused.
  EXPECT_EQ(NewSemaphore(2, 1), nullptr);
  EXPECT_EQ(NewSemaphore(-1, 1), nullptr);
  EXPECT_EQ(NewSemaphore(0, 0), nullptr);
}

}  // namespace
}  // namespace platform
