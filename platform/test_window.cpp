// The message record of the test window, the same on both targets.
#include "platform/test_window.h"

#include "platform/copy_data_log.h"

namespace platform {

void TestWindow::SetBusy(std::uint32_t ms) { log().SetBusy(ms); }

bool TestWindow::WaitForMessages(std::size_t n,
                                 std::uint32_t timeout_ms) const {
  return log().WaitFor(n, timeout_ms);
}

std::size_t TestWindow::MessageCount() const { return log().Count(); }

std::vector<CopyDataRecord> TestWindow::Messages() const {
  return log().Messages();
}

void TestWindow::ClearMessages() { log().Clear(); }

}  // namespace platform
