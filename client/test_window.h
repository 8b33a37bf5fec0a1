// A receiving window for tests that records every WM_COPYDATA it receives
// (and can be made slow to answer). Test equipment: not in pellorin_client,
// but in pellorin_test_window.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "client/receiving_window.h"
#include "platform/types.h"

namespace pellorin_client {

class TestWindow {
 public:
  // A window of the given class and text; parent 0 makes it top-level. A
  // later top-level window comes before earlier ones in the Z order walk.
  explicit TestWindow(const char* class_name = "PellorinTestWindow",
                      const char* text = "", platform::Window parent = 0);

  // 0 when the window could not be created.
  platform::Window handle() const { return window_.handle(); }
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
  std::vector<CopyData> Messages() const;
  void ClearMessages();

 private:
  void Record(const CopyData& message);

  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<CopyData> messages_;
  std::uint32_t busy_ms_ = 0;
  // Last: destroyed first, so that no message is recorded into a log that
  // is gone.
  ReceivingWindow window_;
};

}  // namespace pellorin_client
