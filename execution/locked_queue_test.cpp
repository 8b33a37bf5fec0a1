#include "execution/locked_queue.h"

#include <gtest/gtest.h>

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
  LockedQueue q(1);
  EXPECT_EQ(q.Mode(), 1);
  EXPECT_EQ(q.IsEmpty(), 1);
  EXPECT_EQ(q.RemoveHead(), nullptr);
  EXPECT_EQ(q.Count(), 0);
  q.Lock();
  EXPECT_EQ(q.RemoveTail(), nullptr);
  q.Unlock();
}

TEST(LockedQueueTest, HeadAndTail) {
  LockedQueue q(0);
  EXPECT_EQ(q.Mode(), 0);
  HostMessage* a = Message(0, u"a");
  HostMessage* b = Message(0, u"b");
  HostMessage* c = Message(0, u"c");
  q.Lock();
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
  delete a;
  delete b;
  delete c;
}

TEST(LockedQueueTest, TeardownSendsWhatIsStillQueued) {
  pellorin_client::TestWindow window;
  ASSERT_NE(window.handle(), 0u);
  {
    LockedQueue q(0);
    q.Lock();
    q.AddTail(Message(window.handle(), u"first"));
    q.AddTail(Message(window.handle(), u"second"));
    q.Unlock();
  }
  ASSERT_TRUE(window.WaitForMessages(2, 10000));
  std::vector<pellorin_client::CopyData> got = window.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, u"first");
  EXPECT_EQ(got[0].bytes, 10u);
  EXPECT_EQ(got[1].text, u"second");
}

TEST(LockedQueueTest, ConcurrentProducersAndConsumer) {
  LockedQueue q(0);
  constexpr int kPerThread = 500;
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
