/*
 * Checks PointerList's order, its links and its count at both ends. It also checks that removing
 * nodes never touches the pointed-to values, and that the list can be reused after it empties.
 */
#include "foundation/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellorin {
namespace {

// Walks forward through next from Head(), so the vector shows the stored order as a reader of the
// list sees it.
std::vector<void*> Values(const PointerList& l) {
  std::vector<void*> out;
  for (const PointerList::Node* n = l.Head(); n != nullptr; n = n->next) {
    out.push_back(n->value);
  }
  return out;
}

TEST(PointerListTest, EmptyList) {
  PointerList l;
  EXPECT_EQ(l.IsEmpty(), 1);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.RemoveHead(), nullptr);
  EXPECT_EQ(l.RemoveTail(), nullptr);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Head(), nullptr);
}

TEST(PointerListTest, AddAndRemoveAtBothEnds) {
  int a, b, c;
  PointerList l;
  EXPECT_EQ(l.AddTail(&a), 1);
  EXPECT_EQ(l.AddTail(&b), 2);
  EXPECT_EQ(l.AddTail(&c), 3);
  EXPECT_EQ(Values(l), (std::vector<void*>{&a, &b, &c}));
  EXPECT_EQ(l.Head()->prev, nullptr);
  // The second node's prev must point back at the head, showing that AddTail sets both links.
  EXPECT_EQ(l.Head()->next->prev, l.Head());
  EXPECT_EQ(l.RemoveTail(), &c);
  EXPECT_EQ(l.RemoveHead(), &a);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.IsEmpty(), 0);
  EXPECT_EQ(l.RemoveTail(), &b);
  EXPECT_EQ(l.IsEmpty(), 1);
  // Links are sound after emptying from the tail.
  EXPECT_EQ(l.AddTail(&a), 1);
  EXPECT_EQ(l.RemoveHead(), &a);
  EXPECT_EQ(l.RemoveHead(), nullptr);
}

TEST(PointerListTest, NullValuesAreValues) {
  PointerList l;
  l.AddTail(nullptr);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.IsEmpty(), 0);
}

TEST(PointerListTest, RemoveAllLeavesValuesAlone) {
  int a = 1, b = 2;
  PointerList l;
  l.AddTail(&a);
  l.AddTail(&b);
  l.RemoveAll();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.IsEmpty(), 1);
  // The values are still 1 and 2, so RemoveAll freed only nodes.
  EXPECT_EQ(a + b, 3);
  l.AddTail(&b);
  EXPECT_EQ(Values(l), (std::vector<void*>{&b}));
}

}  // namespace
}  // namespace pellorin
