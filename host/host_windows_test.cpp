/*
 * Tests the receiving windows as the library meets them: the trace window must be the one window
 * that the library's top-level window walk finds, and it must get trace lines, while the host
 * window must get result messages in the order they were sent. TraceLine's formatting of trace
 * packets is tested too. Each window test creates its windows and sends them copy-data messages.
 * It then reads the texts that the window callback recorded under a mutex.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "client/packet.h"
#include "client/receiving_window.h"
#include "host/trace_line.h"
#include "host/window_names.h"
#include "platform/window.h"

namespace host {

using pellorin_client::CopyData;
using pellorin_client::EncodePacket;
using pellorin_client::ReceivingWindow;
namespace {

std::string ClassOf(platform::Window w) {
  // The buffer is zero-filled, so if WindowClassName writes nothing the result is an empty string
  // rather than garbage.
  char buf[261] = {};
  platform::WindowClassName(w, buf, sizeof buf);
  return buf;
}

std::string TextOf(platform::Window w) {
  char buf[261] = {};
  platform::WindowText(w, buf, sizeof buf);
  return buf;
}

// The trace-window search, walked with the window services the library uses:
// every top-level window of this process whose upper-cased class holds the
// form class and that has the identifying picture-box child. (Under Wine
// other test processes on the desktop have trace windows of their own.)
std::vector<platform::Window> TraceWindows() {
  std::vector<platform::Window> found;
  using platform::RelatedWindow;
  using platform::WindowRelation;
  for (auto w =
           RelatedWindow(platform::DesktopWindow(), WindowRelation::kChild);
       w != 0; w = RelatedWindow(w, WindowRelation::kNext)) {
    std::string cls = ClassOf(w);
    // Upper-casing makes the class test ignore case; the cast to unsigned char keeps toupper
    // defined for bytes above 127.
    for (auto& c : cls)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A class that merely contains the form class qualifies, and windows owned by other processes
    // are skipped even when their class matches.
    if (cls.find("THUNDERRT6FORMDC") == std::string::npos ||
        !platform::WindowOfThisProcess(w)) {
      continue;
    }
    for (auto child = RelatedWindow(w, WindowRelation::kChild); child != 0;
         child = RelatedWindow(child, WindowRelation::kNext)) {
      // Unlike the top-level class test, the child's class and text must match exactly, case
      // included.
      if (ClassOf(child) == "ThunderRT6PictureBoxDC" &&
          TextOf(child) == "6E9283A435E84D2093E7A75619154548") {
        found.push_back(w);
        // Stops at the first matching child, so a window with several such children is added only
        // once.
        break;
      }
    }
  }
  return found;
}

// Filled by the window callback and read by the test body, so both sides take the mutex.
struct Received {
  std::mutex mutex;
  std::vector<std::u16string> texts;
};

TEST(HostWindowsTest, TheTraceWindowIsFoundAndReceivesTraceLines) {
  Received received;
  ReceivingWindow host_window;
  ReceivingWindow trace_window;
  ASSERT_TRUE(host_window.Create({kHostWindowClass}, nullptr));
  ASSERT_TRUE(trace_window.Create(
      {kTraceWindowClass, "", 0, kTracePictureBoxClass, kTraceWindowText},
      [&received](const CopyData& m) {
        std::lock_guard<std::mutex> lock(received.mutex);
        received.texts.push_back(m.text);
      }));
  const auto found = TraceWindows();
  // Exactly one match: the host window, created with only the host class, must not pass the
  // search.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], trace_window.handle());
  EXPECT_NE(found[0], host_window.handle());

  const std::u16string message =
      kTraceMarker +
      EncodePacket({u"Text", u"Problem creating a thread!  Failure #1"});
  ASSERT_TRUE(
      platform::SendCopyData(found[0], 0, message.data(),
                             static_cast<std::uint32_t>(message.size() * 2)));
  std::lock_guard<std::mutex> lock(received.mutex);
  ASSERT_EQ(received.texts.size(), 1u);  // SendMessage returns after handling
  EXPECT_EQ(TraceLine(received.texts[0]),
            "trace: Problem creating a thread!  Failure #1");
}

TEST(HostWindowsTest, HostWindowReceivesResultMessagesInOrder) {
  Received received;
  ReceivingWindow window;
  ASSERT_TRUE(window.Create({kHostWindowClass}, [&received](const CopyData& m) {
    std::lock_guard<std::mutex> lock(received.mutex);
    received.texts.push_back(m.text);
  }));
  const std::u16string first =
      kResultMarker + EncodePacket({u"result", u"abc"});
  const std::u16string second = kResultMarker + EncodePacket({u"rc", u"0"});
  // Each SendCopyData returns only after the message is handled, so the recorded order is the send
  // order.
  for (const auto& m : {first, second}) {
    ASSERT_TRUE(
        platform::SendCopyData(window.handle(), 0, m.data(),
                               static_cast<std::uint32_t>(m.size() * 2)));
  }
  std::lock_guard<std::mutex> lock(received.mutex);
  EXPECT_EQ(received.texts, (std::vector<std::u16string>{first, second}));
}

TEST(TraceLineTest, ShowsTextAndColour) {
  EXPECT_EQ(TraceLine(kTraceMarker + EncodePacket({u"Text", u"Punting.  #2"})),
            "trace: Punting.  #2");
  EXPECT_EQ(
      TraceLine(kTraceMarker + EncodePacket({u"Text", u"x", u"Color", u"255"})),
      "trace: x (colour 255)");
  // Text without the trace marker is still printed, flagged as unexpected, rather than dropped.
  EXPECT_EQ(TraceLine(u"hello"), "trace: (unexpected message) hello");
}

}  // namespace
}  // namespace host
