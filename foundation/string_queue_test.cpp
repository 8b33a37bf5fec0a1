/*
 * Checks StringQueue at both ends and on an empty queue. It checks that pushed strings are held as
 * independent copies, and that walking with a Position visits values front to back without
 * removing them.
 */
#include "foundation/string_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace pellorin {
namespace {

std::u16string Units(const PluginString& s) {
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

// Popping or peeking an empty queue gives an allocated empty string rather than failing.
TEST(StringQueueTest, PopOnEmptyGivesEmptyStrings) {
  StringQueue q;
  EXPECT_TRUE(q.IsEmpty());
  PluginString front = q.PopFront();
  EXPECT_EQ(front.Length(), 0);
  ASSERT_NE(front.Text(), nullptr);
  EXPECT_EQ(q.PopBack().Length(), 0);
  EXPECT_EQ(q.PeekBack().Length(), 0);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Front(), nullptr);
}

TEST(StringQueueTest, BothEnds) {
  StringQueue q;
  q.PushBack(PluginString(u"a"));
  const PluginString b(u"b");
  q.PushBack(b);
  q.PushBack(PluginString(u"c"));
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(Units(q.PeekBack()), u"c");
  EXPECT_EQ(Units(q.PopBack()), u"c");
  EXPECT_EQ(Units(q.PopFront()), u"a");
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(Units(q.PopBack()), u"b");
  EXPECT_TRUE(q.IsEmpty());
  // Usable again after becoming empty from either end.
  q.PushBack(PluginString(u"d"));
  EXPECT_EQ(Units(q.PopFront()), u"d");
  EXPECT_EQ(q.Front(), nullptr);
  EXPECT_EQ(q.PeekBack().Length(), 0);
}

// Changing s after the push does not reach the queue's value, which is a separate copy.
TEST(StringQueueTest, HoldsCopies) {
  StringQueue q;
  PluginString s(u"orig");
  q.PushBack(s);
  s.SetAt(0, u'X');
  EXPECT_EQ(Units(q.PeekBack()), u"orig");
}

TEST(StringQueueTest, IterationFromTheFront) {
  StringQueue q;
  for (const char16_t* s : {u"one", u"two", u"three"})
    q.PushBack(PluginString(s));
  std::u16string joined;
  // At reads the node before GetNext moves p on, so both views describe the same element.
  for (StringQueue::Position p = q.Front(); p != nullptr;) {
    const PluginString& at = StringQueue::At(p);
    PluginString copy = q.GetNext(&p);
    EXPECT_EQ(Units(at), Units(copy));
    joined += Units(copy) + u"|";
  }
  EXPECT_EQ(joined, u"one|two|three|");
  // GetNext at a null position returns an empty string. Count stays 3 because iteration removes
  // nothing.
  StringQueue::Position end = nullptr;
  EXPECT_EQ(q.GetNext(&end).Length(), 0);
  EXPECT_EQ(q.Count(), 3);
}

TEST(StringQueueTest, ClearEmptiesTheQueue) {
  StringQueue q;
  q.PushBack(PluginString(u"a"));
  q.PushBack(PluginString(u"b"));
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.PopBack().Length(), 0);
  q.PushBack(PluginString(u"c"));
  EXPECT_EQ(Units(q.PopBack()), u"c");
}

}  // namespace
}  // namespace pellorin
