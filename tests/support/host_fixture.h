// A host for end-to-end tests of command execution: loads the test plug-in,
// loads an instance "t1", and gives it a receiving window.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/test_window.h"
#include "tests/support/library_loader.h"

namespace pellorin_test {

constexpr char16_t kResultMarker[] = u"" PELLORIN_RESULT_MARKER;
constexpr char16_t kTraceMarker[] = u"" PELLORIN_TRACE_MARKER;
constexpr char kTraceWindowMarker[] = PELLORIN_TRACE_WINDOW_MARKER;

// A received message as marker and fields.
struct Message {
  std::u16string marker;
  std::vector<std::u16string> fields;
};
Message Decode(const pellorin_client::CopyData& record);

// A trace window: a form with the marked picture box as its child.
struct TraceWindow {
  TraceWindow(const char* form_class = "ThunderRT6FormDC",
              const char* box_class = "ThunderRT6PictureBoxDC",
              const char* box_text = kTraceWindowMarker)
      : form(form_class, "Trace"), box(box_class, box_text, form.handle()) {}
  pellorin_client::TestWindow form;
  pellorin_client::TestWindow box;
};

// The trace lines a window received, in order; each must be a trace
// message with a text only.
std::vector<std::string> TraceLines(const pellorin_client::TestWindow& w);

// The result message (name, value) as it goes over the wire.
std::u16string ResultText(const std::u16string& name,
                          const std::u16string& value);

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "t1.<command>," followed by the packet of fields.
  static std::u16string Request(const std::u16string& command,
                                std::initializer_list<std::u16string> fields);

  // DispatchSync; *result_text receives the result string. The caller's
  // variable starts as "old".
  std::int32_t Sync(const std::u16string& request, std::u16string* result_text);
  std::int32_t Async(const std::u16string& request);

  // Get of a live number: its return value (the text must agree).
  std::int32_t GetNumber(const char16_t* key);
  void SetWindow(platform::Window w);
  std::int32_t SetText(const char16_t* key, const std::u16string& value);
  // Waits until no command runs and no message is queued.
  bool WaitIdle(std::uint32_t timeout_ms = 5000);

  std::unique_ptr<LibraryLoader> lib_;
  std::unique_ptr<pellorin_client::TestWindow> window_;
};

}  // namespace pellorin_test
