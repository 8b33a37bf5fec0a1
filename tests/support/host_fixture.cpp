/*
 * Decodes received window messages and builds request and result text; HostFixture loads the test
 * library, starts instance "t1" and points it at a fresh TestWindow in SetUp. TearDown waits for
 * pending commands and messages to drain, then releases the library before the window it sends to.
 * Sync and Async allocate host strings and free them before returning.
 */
#include "tests/support/host_fixture.h"

#include <chrono>
#include <thread>

namespace pellorin_test {

Message Decode(const pellorin_client::CopyData& record) {
  Message m;
  // The marker is the first 32 units; fields are parsed from offset 32 only when the text is that
  // long, so a shorter record yields its whole text as the marker and no fields.
  m.marker = record.text.substr(0, 32);
  if (record.text.size() >= 32) m.fields = ParsePacket(record.text, 32);
  return m;
}

std::vector<std::string> TraceLines(const pellorin_client::TestWindow& w) {
  std::vector<std::string> lines;
  for (const auto& record : w.Messages()) {
    const Message m = Decode(record);
    EXPECT_EQ(kTraceMarker, m.marker);
    EXPECT_EQ(2u, m.fields.size());
    if (m.fields.size() == 2) {
      EXPECT_EQ(u"Text", m.fields[0]);
      lines.push_back(Utf8(m.fields[1]));
    }
  }
  return lines;
}

std::u16string ResultText(const std::u16string& name,
                          const std::u16string& value) {
  return kResultMarker + Packet({name, value});
}

void HostFixture::SetUp() {
  lib_ = std::make_unique<LibraryLoader>(PELLORIN_TEST_LIBRARY);
  ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
  ASSERT_EQ(0, lib_->on_load(u"t1"));
  window_ = std::make_unique<pellorin_client::TestWindow>();
  ASSERT_NE(0u, window_->handle());
  SetWindow(window_->handle());
}

void HostFixture::TearDown() {
  // The result of WaitIdle is ignored: after the timeout, teardown goes on regardless.
  if (lib_ && lib_->Loaded()) WaitIdle();
  lib_.reset();
  window_.reset();
}

std::u16string HostFixture::Request(
    const std::u16string& command,
    std::initializer_list<std::u16string> fields) {
  return u"t1." + command + u"," + Packet(fields);
}

std::int32_t HostFixture::Sync(const std::u16string& request,
                               std::u16string* result_text) {
  SysString req = HostAllocString(request);
  // The result starts as "old" so a test can see whether dispatch_sync replaced it; HostFreeString
  // then frees whatever result holds.
  SysString result = HostAllocString(u"old");
  const std::int32_t code = lib_->dispatch_sync(req, &result);
  if (result_text != nullptr) *result_text = HostStringText(result);
  HostFreeString(result);
  HostFreeString(req);
  return code;
}

std::int32_t HostFixture::Async(const std::u16string& request) {
  SysString req = HostAllocString(request);
  const std::int32_t code = lib_->dispatch(req);
  HostFreeString(req);
  return code;
}

std::int32_t HostFixture::GetNumber(const char16_t* key) {
  SysString text = nullptr;
  const std::int32_t n = lib_->get(key, &text);
  // The text must match the number, e.g. 3 must come back as "3".
  EXPECT_EQ(Utf16(std::to_string(n)), HostStringText(text));
  HostFreeString(text);
  return n;
}

void HostFixture::SetWindow(platform::Window w) {
  const std::u16string text =
      Utf16(std::to_string(static_cast<std::int32_t>(w)));
  ASSERT_EQ(0, lib_->set(u"Plugin_Window", text.c_str()));
}

std::int32_t HostFixture::SetText(const char16_t* key,
                                  const std::u16string& value) {
  return lib_->set(key, value.c_str());
}

bool HostFixture::WaitIdle(std::uint32_t timeout_ms) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // Both counters must read 0 in one pass, checked every 2 ms; returns false once timeout_ms has
    // passed.
    if (GetNumber(u"Plugin_Commands_Pending") == 0 &&
        GetNumber(u"Plugin_Messages_Pending") == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace pellorin_test
