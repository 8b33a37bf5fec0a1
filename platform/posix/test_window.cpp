// The test window over the stand-in's window registry: messages arrive on
// the sending thread, one at a time.
#include "platform/test_window.h"

#include "platform/copy_data_log.h"
#include "platform/posix/stand_in_windows.h"

namespace platform {

struct TestWindow::Impl {
  Window handle = 0;
  CopyDataLog log;

  static void OnCopyData(void* context, Window, std::uintptr_t data_word,
                         const void* data, std::uint32_t bytes) {
    static_cast<Impl*>(context)->log.Record(data_word, data, bytes);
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

CopyDataLog& TestWindow::log() const { return impl_->log; }

}  // namespace platform
