/*
 * Records each WM_COPYDATA that its ReceivingWindow delivers into a list guarded by lock_, and
 * wakes waiters on arrived_. Tests can wait for a count, then read or clear the log, and can set a
 * delay that holds each sender.
 */
#include "client/test_window.h"

#include <chrono>
#include <thread>

namespace pellorin_client {

TestWindow::TestWindow(const char* class_name, const char* text,
                       platform::Window parent) {
  // A null class or text becomes an empty string; if Create fails, handle() stays 0.
  window_.Create(WindowSpec(class_name != nullptr ? class_name : "",
                            text != nullptr ? text : "", parent), [this](const CopyData& m) { Record(m); });
}

void TestWindow::Record(const CopyData& message) {
  // busy_ms_ is read under the lock, but the sleep happens outside it, so SetBusy, MessageCount
  // and waiters are not blocked while a sender is held.
  std::uint32_t busy;
  {
    std::lock_guard<std::mutex> hold(lock_);
    busy = busy_ms_;
  }
  if (busy != 0) std::this_thread::sleep_for(std::chrono::milliseconds(busy));
  std::lock_guard<std::mutex> hold(lock_);
  messages_.push_back(message);
  arrived_.notify_all();
}

void TestWindow::SetBusy(std::uint32_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  busy_ms_ = ms;
}

bool TestWindow::WaitForMessages(std::size_t n,
                                 std::uint32_t timeout_ms) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate is checked first and after every wakeup, so waiting for 2 after two arrivals
  // returns true at once.
  return arrived_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                           [&] { return messages_.size() >= n; });
}

std::size_t TestWindow::MessageCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_.size();
}

std::vector<CopyData> TestWindow::Messages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

void TestWindow::ClearMessages() {
  std::lock_guard<std::mutex> hold(lock_);
  messages_.clear();
}

}  // namespace pellorin_client
