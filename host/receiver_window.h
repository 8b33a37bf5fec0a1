// A window of the host that receives WM_COPYDATA messages: the host window
// that the library sends results to, or a trace window that the library
// finds by its class names and the text of its child.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"

namespace host {

class ReceiverWindow {
 public:
  // Called with the UTF-16 text of each WM_COPYDATA message, on the thread
  // that delivers it, while the sender waits.
  using Handler = std::function<void(const std::u16string& text)>;

  ReceiverWindow();
  ~ReceiverWindow();
  ReceiverWindow(const ReceiverWindow&) = delete;
  ReceiverWindow& operator=(const ReceiverWindow&) = delete;

  // Creates a top-level window of `class_name`, and when `child_class` is
  // not empty a child window of that class with the text `child_text`.
  // On Windows the windows get a thread of their own with a message loop.
  bool Create(const std::string& class_name, const std::string& child_class,
              const std::string& child_text, Handler handler);

  // The top-level window; 0 before Create.
  platform::Window handle() const;

  struct State;  // defined by each target's implementation

 private:
  std::unique_ptr<State> state_;
};

}  // namespace host
