// A window for tests and hosts that records every WM_COPYDATA it receives:
// a real window on a thread of its own (with a message loop) on Windows, a
// stand-in window natively. Not part of the plug-in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

class CopyDataLog;

// One received WM_COPYDATA.
struct CopyDataRecord {
  std::uintptr_t data_word = 0;  // dwData
  std::uint32_t bytes = 0;       // cbData
  std::u16string text;           // the data read as UTF-16 units
};

class TestWindow {
 public:
  // A window of the given class and text; parent 0 makes it top-level. A
  // later top-level window comes before earlier ones in the Z order walk.
  explicit TestWindow(const char* class_name = "PellorinTestWindow",
                      const char* text = "", Window parent = 0);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // 0 when the window could not be created.
  Window handle() const;
  // The handle as the host passes it to Set "Plugin_Window".
  std::int32_t handle_as_int() const {
    return static_cast<std::int32_t>(handle());
  }

  // Every following WM_COPYDATA is held for ms before it is recorded and
  // answered, so that senders queue up behind it.
  void SetBusy(std::uint32_t ms);

  // Waits until at least n messages arrived; false after timeout_ms.
  bool WaitForMessages(std::size_t n, std::uint32_t timeout_ms) const;
  std::size_t MessageCount() const;
  // The messages received so far, in order of arrival.
  std::vector<CopyDataRecord> Messages() const;
  void ClearMessages();

 private:
  struct Impl;
  // The record of received messages, kept by each target's Impl.
  CopyDataLog& log() const;

  Impl* impl_;
};

}  // namespace platform
