// Natively the windows are stand-in windows of libpellorin_system.so, the
// registry that the library's window services walk and message. Messages
// are handled on the sending thread.
#include "client/receiving_window.h"
#include "platform/posix/stand_in_windows.h"

namespace pellorin_client {

struct ReceivingWindow::State {
  Handler handler;
  platform::Window window = 0;
};

namespace {

void OnCopyData(void* context, platform::Window, std::uintptr_t data_word,
                const void* data, std::uint32_t bytes) {
  auto* s = static_cast<ReceivingWindow::State*>(context);
  if (!s->handler) return;
  CopyData message;
  message.data_word = data_word;
  message.bytes = bytes;
  message.text = CopyDataText(data, bytes);
  s->handler(message);
}

}  // namespace

ReceivingWindow::ReceivingWindow() : state_(new State) {}

ReceivingWindow::~ReceivingWindow() {
  // Waits until no message is being handled: the handler stays valid.
  if (state_->window != 0) {
    platform::stand_in::DestroyStandInWindow(state_->window);
  }
}

bool ReceivingWindow::Create(const WindowSpec& spec, Handler handler) {
  if (state_->window != 0) return false;
  state_->handler = std::move(handler);
  state_->window = platform::stand_in::CreateStandInWindow(
      spec.parent, spec.class_name.c_str(), spec.text.c_str(), OnCopyData,
      state_.get());
  if (state_->window == 0) return false;
  if (!spec.child_class.empty() &&
      platform::stand_in::CreateStandInWindow(
          state_->window, spec.child_class.c_str(), spec.child_text.c_str(),
          nullptr, nullptr) == 0) {
    platform::stand_in::DestroyStandInWindow(state_->window);
    state_->window = 0;
    return false;
  }
  return true;
}

platform::Window ReceivingWindow::handle() const { return state_->window; }

}  // namespace pellorin_client
