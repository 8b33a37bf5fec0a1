// Natively the windows are stand-in windows of libpellorin_system.so, the
// registry that the library's window services walk and message. Messages
// are handled on the sending thread.
#include "host/receiver_window.h"
#include "platform/posix/stand_in_windows.h"

namespace host {

struct ReceiverWindow::State {
  Handler handler;
  platform::Window window = 0;
};

namespace {

// Rebuilds UTF-16 from the message bytes as little-endian pairs; an odd trailing byte is dropped,
// so 5 bytes give 2 units.
void OnCopyData(void* context, platform::Window, std::uintptr_t,
                const void* data, std::uint32_t bytes) {
  auto* s = static_cast<ReceiverWindow::State*>(context);
  std::u16string text(bytes / 2, u'\0');
  // With fewer than two bytes the text is empty and data is never read.
  if (bytes >= 2) {
    const auto* units = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
    }
  }
  if (s->handler) s->handler(text);
}

}  // namespace

ReceiverWindow::ReceiverWindow() : state_(new State) {}

ReceiverWindow::~ReceiverWindow() {
  if (state_->window != 0)
    platform::stand_in::DestroyStandInWindow(state_->window);
}

bool ReceiverWindow::Create(const std::string& class_name,
                            const std::string& child_class,
                            const std::string& child_text, Handler handler) {
  state_->handler = std::move(handler);
  // The top-level window gets the callback and this State as its context; the child below gets
  // neither, since it only carries a class and a text.
  state_->window = platform::stand_in::CreateStandInWindow(
      0, class_name.c_str(), "", OnCopyData, state_.get());
  if (state_->window == 0) return false;
  // A child that cannot be made undoes the top-level window too, so Create leaves either both
  // windows or none, and handle() reads 0 after a failure.
  if (!child_class.empty() && platform::stand_in::CreateStandInWindow(
                                  state_->window, child_class.c_str(),
                                  child_text.c_str(), nullptr, nullptr) == 0) {
    platform::stand_in::DestroyStandInWindow(state_->window);
    state_->window = 0;
    return false;
  }
  return true;
}

platform::Window ReceiverWindow::handle() const { return state_->window; }

}  // namespace host
