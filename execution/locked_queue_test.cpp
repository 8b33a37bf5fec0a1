/*
 * Tests of the locked queue's order, counting, ownership and teardown. A message the test removes
 * is deleted by the test itself. Whatever is still queued is sent to its window by the
 * destructor's flush and then freed by the queue. The timing test needs a real window that keeps
 * its sender waiting, so it runs only on Windows.
 */
#include "execution/locked_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "execution/host_messaging.h"
#include "client/test_window.h"

namespace pellorin {
namespace {

HostMessage* Message(platform::Window w, const char16_t* text) {
  auto* m = new HostMessage;
  m->window = w;
  m->text = PluginString(text);
  return m;
}

TEST(LockedQueueTest, EmptyQueue) {
  LockedQueue q;
  // On an empty queue IsEmpty gives 1 and both removals give nullptr; RemoveTail needs the caller
  // to hold the lock.
  EXPECT_EQ(q.IsEmpty(), 1);
  EXPECT_EQ(q.RemoveHead(), nullptr);
  EXPECT_EQ(q.Count(), 0);
  q.Lock();
  EXPECT_EQ(q.RemoveTail(), nullptr);
  q.Unlock();
}

TEST(LockedQueueTest, HeadAndTail) {
  LockedQueue q;
  HostMessage* a = Message(0, u"a");
  HostMessage* b = Message(0, u"b");
  HostMessage* c = Message(0, u"c");
  q.Lock();
  // AddTail returns the count after the add.
  EXPECT_EQ(q.AddTail(a), 1);
  EXPECT_EQ(q.AddTail(b), 2);
  EXPECT_EQ(q.AddTail(c), 3);
  EXPECT_EQ(q.CountUnlocked(), 3);
  EXPECT_EQ(q.RemoveTail(), c);
  q.Unlock();
  EXPECT_EQ(q.IsEmpty(), 0);
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(q.RemoveHead(), a);
  EXPECT_EQ(q.RemoveHead(), b);
  EXPECT_EQ(q.IsEmpty(), 1);
  // Messages taken out belong to the test; c came off the tail.
  delete a;
  delete b;
  delete c;
}

TEST(LockedQueueTest, TeardownSendsWhatIsStillQueued) {
  pellorin_client::TestWindow window;
  ASSERT_NE(window.handle(), 0u);
  {
    LockedQueue q;
    q.Lock();
    q.AddTail(Message(window.handle(), u"first"));
    q.AddTail(Message(window.handle(), u"second"));
    q.Unlock();
  }
  ASSERT_TRUE(window.WaitForMessages(2, 10000));
  std::vector<pellorin_client::CopyData> got = window.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, u"first");
  // Five units of two bytes each, sent without a terminator.
  EXPECT_EQ(got[0].bytes, 10u);
  EXPECT_EQ(got[1].text, u"second");
}

TEST(LockedQueueTest, TeardownGivesUpOnAWindowThatDoesNotAnswer) {
#ifndef _WIN32
  GTEST_SKIP() << "needs a real window that keeps its sender waiting";
#else
  pellorin_client::TestWindow silent;
  pellorin_client::TestWindow answering;
  ASSERT_NE(silent.handle(), 0u);
  ASSERT_NE(answering.handle(), 0u);
  // Longer than the flush waits for one answer.
  silent.SetBusy(LockedQueue::kFlushAnswerMs + 1500);
  const auto start = std::chrono::steady_clock::now();
  {
    LockedQueue q;
    q.Lock();
    q.AddTail(Message(silent.handle(), u"left to the window"));
    q.AddTail(Message(silent.handle(), u"dropped"));
    q.AddTail(Message(answering.handle(), u"sent"));
    q.Unlock();
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  // Only the first send waits. The second message to the silent window is dropped unsent, and the
  // third goes straight to the answering window, so the teardown ends well under 2000 ms.
  EXPECT_LT(spent, std::chrono::milliseconds(LockedQueue::kFlushAnswerMs + 1000));
  ASSERT_EQ(answering.MessageCount(), 1u);
  EXPECT_EQ(answering.Messages()[0].text, u"sent");
  // The silent window still reads the message it was sent, and no other.
  ASSERT_TRUE(silent.WaitForMessages(1, 10000));
  EXPECT_EQ(silent.Messages()[0].text, u"left to the window");
  // The pause gives a dropped message time to arrive, had it been sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(silent.MessageCount(), 1u);
#endif
}

TEST(LockedQueueTest, ConcurrentProducersAndConsumer) {
  LockedQueue q;
  constexpr int kPerThread = 500;
  // Producers hold the lock around AddTail, while the consumer's RemoveHead takes the lock itself.
  auto produce = [&q] {
    for (int i = 0; i < kPerThread; ++i) {
      q.Lock();
      q.AddTail(Message(0, u"m"));
      q.Unlock();
    }
  };
  std::thread p1(produce);
  std::thread p2(produce);
  int taken = 0;
  // The loop ends only once all 1000 messages, 500 from each producer, have been taken and freed.
  while (taken < 2 * kPerThread) {
    if (HostMessage* m = q.RemoveHead()) {
      delete m;
      ++taken;
    } else {
      std::this_thread::yield();
    }
  }
  p1.join();
  p2.join();
  EXPECT_EQ(q.IsEmpty(), 1);
  EXPECT_EQ(taken, 2 * kPerThread);
}

}  // namespace
}  // namespace pellorin
