// A window that receives the library's WM_COPYDATA messages: the host window
// that results go to, a trace window (found by its class names and the text
// of its child), a test's recording window. On Windows a real window on a
// thread of its own that runs the message loop SendMessage needs; natively
// a stand-in window of the "system" library, whose messages are handled on
// the sending thread. Either way one message at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/types.h"

namespace pellorin_client {

// One received WM_COPYDATA.
struct CopyData {
  std::uintptr_t data_word = 0;  // dwData
  std::uint32_t bytes = 0;       // cbData
  std::u16string text;           // the data read as UTF-16 units
};

// What to create. Class names and texts are UTF-8.
struct WindowSpec {
  WindowSpec(std::string class_name_, std::string text_ = {},
             platform::Window parent_ = 0, std::string child_class_ = {},
             std::string child_text_ = {})
      : class_name(std::move(class_name_)),
        text(std::move(text_)),
        parent(parent_),
        child_class(std::move(child_class_)),
        child_text(std::move(child_text_)) {}

  std::string class_name;
  std::string text;
  // 0 makes it top-level. A later top-level window comes before earlier
  // ones in the Z order walk.
  platform::Window parent = 0;
  // When not empty, a child window of this class and text is made too, as
  // a trace window has.
  std::string child_class;
  std::string child_text;
};

class ReceivingWindow {
 public:
  // Called for each WM_COPYDATA on the thread that handles it, while the
  // sender waits; its return is the answer.
  using Handler = std::function<void(const CopyData& message)>;

  ReceivingWindow();
  ~ReceivingWindow();  // destroys the window and ends its thread
  ReceivingWindow(const ReceivingWindow&) = delete;
  ReceivingWindow& operator=(const ReceivingWindow&) = delete;

  // Creates the window (once); false when it could not be made.
  bool Create(const WindowSpec& spec, Handler handler);
  // 0 before Create, or when it failed.
  platform::Window handle() const;

  struct State;  // defined by each target's implementation

 private:
  std::unique_ptr<State> state_;
};

// The text of a message's data, read as UTF-16 units.
std::u16string CopyDataText(const void* data, std::uint32_t bytes);

}  // namespace pellorin_client
