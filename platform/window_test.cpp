/*
 * Tests the window services against TestWindow objects: the walk of top-level windows from the
 * desktop, class names and text read into bounded buffers, the order of child windows, and
 * WM_COPYDATA delivery through SendCopyData. Each TestWindow records the copy-data messages it
 * receives, which the tests read back with Messages and MessageCount.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/test_window.h"

namespace platform {
namespace {

using pellorin_client::TestWindow;
using CopyDataRecord = pellorin_client::CopyData;

// Starts at the desktop's first child and follows the next links until RelatedWindow gives 0, so
// the vector holds the top-level windows in the order the system lists them.
std::vector<Window> TopLevelWindows() {
  std::vector<Window> walk;
  for (Window w = RelatedWindow(DesktopWindow(), WindowRelation::kChild);
       w != 0; w = RelatedWindow(w, WindowRelation::kNext)) {
    walk.push_back(w);
  }
  return walk;
}

// Index of w in walk, or -1 when absent; the tests compare these indices.
std::ptrdiff_t PositionOf(const std::vector<Window>& walk, Window w) {
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (walk[i] == w) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TEST(WindowTest, NewerTopLevelWindowComesFirstInTheWalk) {
  TestWindow older("ThunderRT6FormDC", "older");
  TestWindow newer("ThunderRT6FormDC", "newer");
  ASSERT_NE(older.handle(), 0u);
  ASSERT_NE(newer.handle(), 0u);
  const std::vector<Window> walk = TopLevelWindows();
  const auto older_at = PositionOf(walk, older.handle());
  const auto newer_at = PositionOf(walk, newer.handle());
  ASSERT_GE(older_at, 0);
  ASSERT_GE(newer_at, 0);
  EXPECT_LT(newer_at, older_at);
}

TEST(WindowTest, ClassNameTextAndChildrenCanBeRead) {
  TestWindow form("xThunderRT6FormDCx", "Trace");
  TestWindow box("ThunderRT6PictureBoxDC", "6E58EB8D0270E302BB61F09250C0B165",
                 form.handle());
  ASSERT_NE(box.handle(), 0u);
  EXPECT_EQ(RelatedWindow(form.handle(), WindowRelation::kChild), box.handle());
  // box is the form's only child, so it has neither a next sibling nor children of its own.
  EXPECT_EQ(RelatedWindow(box.handle(), WindowRelation::kNext), 0u);
  EXPECT_EQ(RelatedWindow(box.handle(), WindowRelation::kChild), 0u);
  char buf[261];
  // 18 is the length of the class name without its terminator.
  EXPECT_EQ(WindowClassName(form.handle(), buf, sizeof buf), 18);
  EXPECT_STREQ(buf, "xThunderRT6FormDCx");
  EXPECT_EQ(WindowText(box.handle(), buf, sizeof buf), 32);
  EXPECT_STREQ(buf, "6E58EB8D0270E302BB61F09250C0B165");
  // A short buffer takes what fits and its terminator.
  EXPECT_EQ(WindowClassName(box.handle(), buf, 5), 4);
  // cap 5 leaves room for four characters plus the terminator, so 4 is returned.
  EXPECT_STREQ(buf, "Thun");
  EXPECT_EQ(PositionOf(TopLevelWindows(), box.handle()), -1);
}

TEST(WindowTest, ChildrenFollowInTheOrderOfCreation) {
  TestWindow parent("PellorinParent", "");
  TestWindow first("PellorinChild", "first", parent.handle());
  TestWindow second("PellorinChild", "second", parent.handle());
  ASSERT_NE(second.handle(), 0u);
  EXPECT_EQ(RelatedWindow(parent.handle(), WindowRelation::kChild),
            first.handle());
  EXPECT_EQ(RelatedWindow(first.handle(), WindowRelation::kNext),
            second.handle());
}

TEST(WindowTest, CopyDataArrivesInOrderBeforeTheSendReturns) {
  TestWindow window;
  ASSERT_NE(window.handle(), 0u);
  EXPECT_EQ(window.handle_as_int(), static_cast<std::int32_t>(window.handle()));
  const std::u16string texts[] = {u"first", u"second \u20AC", u""};
  std::uintptr_t word = 0;
  for (const std::u16string& text : texts) {
    // word++ hands out 0, 1 and 2, which the check below matches to the index; bytes is twice the
    // UTF-16 length, so the empty text sends 0 bytes.
    ASSERT_TRUE(SendCopyData(window.handle(), word++, text.data(),
                             static_cast<std::uint32_t>(text.size() * 2)));
  }
  // SendMessage returns only after the window handled the message.
  ASSERT_EQ(window.MessageCount(), 3u);
  const std::vector<CopyDataRecord> got = window.Messages();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].data_word, i);
    // For the second text, 7 characters plus the euro sign give 8 units, so 16 bytes.
    EXPECT_EQ(got[i].bytes, texts[i].size() * 2);
    EXPECT_EQ(got[i].text, texts[i]);
  }
  window.ClearMessages();
  EXPECT_EQ(window.MessageCount(), 0u);
}

TEST(WindowTest, BusyWindowStillReceivesEverything) {
  TestWindow window;
  window.SetBusy(30);
  const std::u16string text = u"slow";
  ASSERT_TRUE(SendCopyData(window.handle(), 0, text.data(), 8));
  EXPECT_TRUE(window.WaitForMessages(1, 0));
  EXPECT_FALSE(window.WaitForMessages(2, 10));
  window.SetBusy(0);
}

TEST(WindowTest, SendingToAWindowThatIsGoneFails) {
  Window gone;
  {
    TestWindow window;
    gone = window.handle();
  }
  const std::u16string text = u"x";
  // The destroyed window's handle and the handle 0 both make SendMessageA fail with an
  // invalid-window error, which SendCopyData reports as false.
  EXPECT_FALSE(SendCopyData(gone, 0, text.data(), 2));
  EXPECT_FALSE(SendCopyData(0, 0, text.data(), 2));
}

}  // namespace
}  // namespace platform
