// The test window over the stand-in's window registry: messages arrive on
// the sending thread, one at a time.
#include "platform/test_window.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/posix/stand_in_windows.h"

namespace platform {

struct TestWindow::Impl {
  Window handle = 0;
  mutable std::mutex lock;
  mutable std::condition_variable arrived;
  std::vector<CopyDataRecord> messages;
  std::uint32_t busy_ms = 0;

  static void OnCopyData(void* context, Window, std::uintptr_t data_word,
                         const void* data, std::uint32_t bytes) {
    auto* self = static_cast<Impl*>(context);
    std::uint32_t busy;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      busy = self->busy_ms;
    }
    if (busy != 0) std::this_thread::sleep_for(std::chrono::milliseconds(busy));
    CopyDataRecord record;
    record.data_word = data_word;
    record.bytes = bytes;
    record.text.resize(bytes / sizeof(Unit));
    if (data != nullptr && !record.text.empty()) {
      std::memcpy(&record.text[0], data, record.text.size() * sizeof(Unit));
    }
    std::lock_guard<std::mutex> hold(self->lock);
    self->messages.push_back(std::move(record));
    self->arrived.notify_all();
  }
};

TestWindow::TestWindow(const char* class_name, const char* text, Window parent)
    : impl_(new Impl) {
  impl_->handle = stand_in::CreateStandInWindow(parent, class_name, text,
                                                &Impl::OnCopyData, impl_);
}

TestWindow::~TestWindow() {
  if (impl_->handle != 0) stand_in::DestroyStandInWindow(impl_->handle);
  delete impl_;
}

Window TestWindow::handle() const { return impl_->handle; }

void TestWindow::SetBusy(std::uint32_t ms) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  impl_->busy_ms = ms;
}

bool TestWindow::WaitForMessages(std::size_t n,
                                 std::uint32_t timeout_ms) const {
  std::unique_lock<std::mutex> hold(impl_->lock);
  return impl_->arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                 [&] { return impl_->messages.size() >= n; });
}

std::size_t TestWindow::MessageCount() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->messages.size();
}

std::vector<CopyDataRecord> TestWindow::Messages() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->messages;
}

void TestWindow::ClearMessages() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  impl_->messages.clear();
}

}  // namespace platform
