// Real windows on a thread of their own, which runs the message loop that
// SendMessage needs to reach them.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/utf8.h"
#include "host/receiver_window.h"

namespace host {

using pellorin_client::Utf16ToUtf8;
using pellorin_client::Utf8ToUtf16;

// Shared between the caller's thread and the window thread: the setup strings and handler are
// written before the thread starts, and window and ready are handed back under mutex.
struct ReceiverWindow::State {
  std::string class_name;
  std::string child_class;
  std::string child_text;
  Handler handler;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable ready_changed;
  bool ready = false;
  HWND window = nullptr;
};

namespace {

// Runs on the window thread. The handler pointer comes from GWLP_USERDATA, which is still zero for
// any message that arrives before RunWindowThread stores it, so such messages are skipped.
LRESULT CALLBACK ReceiverProc(HWND w, UINT message, WPARAM wparam,
                              LPARAM lparam) {
  if (message == WM_COPYDATA) {
    auto* handler = reinterpret_cast<ReceiverWindow::Handler*>(
        GetWindowLongPtrW(w, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (handler != nullptr && data != nullptr) {
      // cbData counts bytes, so half of it is the unit count; an odd last byte is dropped.
      std::u16string text(static_cast<const char16_t*>(data->lpData),
                          data->cbData / 2);
      (*handler)(text);
    }
    return TRUE;
  }
  // Destroying the window posts WM_QUIT, which ends this thread's GetMessage loop.
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, message, wparam, lparam);
}

bool RegisterWindowClass(const std::u16string& name, WNDPROC proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = reinterpret_cast<const wchar_t*>(name.c_str());
  // A class that is already registered counts as success, so another window of the same class can
  // still be created.
  return RegisterClassExW(&wc) != 0 ||
         GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A window belongs to the thread that creates it, so the windows are made here, where the message
// loop below runs and receives what is sent to them.
void RunWindowThread(ReceiverWindow::State* s) {
  const std::u16string class_name = Utf8ToUtf16(s->class_name);
  HWND window = nullptr;
  if (RegisterWindowClass(class_name, ReceiverProc)) {
    window =
        CreateWindowExW(0, reinterpret_cast<const wchar_t*>(class_name.c_str()),
                        L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
  }
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(&s->handler));
    if (!s->child_class.empty()) {
      const std::u16string child_class = Utf8ToUtf16(s->child_class);
      const std::u16string child_text = Utf8ToUtf16(s->child_text);
      HWND child = nullptr;
      // The child only carries a class and a text for the library to find, so the default window
      // procedure is enough.
      if (RegisterWindowClass(child_class, DefWindowProcW)) {
        child = CreateWindowExW(
            0, reinterpret_cast<const wchar_t*>(child_class.c_str()),
            reinterpret_cast<const wchar_t*>(child_text.c_str()), WS_CHILD, 0,
            0, 10, 10, window, nullptr, GetModuleHandleW(nullptr), nullptr);
      }
      // Without its child the window cannot be found as a trace window, so the parent is destroyed
      // and Create reports failure.
      if (child == nullptr) {
        DestroyWindow(window);
        window = nullptr;
      }
    }
  }
  {
    // ready is set on failure too, so Create never waits forever.
    std::lock_guard<std::mutex> lock(s->mutex);
    s->window = window;
    s->ready = true;
  }
  s->ready_changed.notify_all();
  // A failed creation returns without a loop; Create then sees a null window.
  if (window == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

ReceiverWindow::ReceiverWindow() : state_(new State) {}

// With Create never called there is no thread to join. WM_CLOSE reaches DefWindowProc, which
// destroys the window; its WM_DESTROY posts the quit that ends the loop, so join returns. When
// creation failed, the thread has already ended and join returns at once.
ReceiverWindow::~ReceiverWindow() {
  if (!state_->thread.joinable()) return;
  if (state_->window != nullptr) PostMessageW(state_->window, WM_CLOSE, 0, 0);
  state_->thread.join();
}

bool ReceiverWindow::Create(const std::string& class_name,
                            const std::string& child_class,
                            const std::string& child_text, Handler handler) {
  State* s = state_.get();
  s->class_name = class_name;
  s->child_class = child_class;
  s->child_text = child_text;
  s->handler = std::move(handler);
  // The thread gets the raw State pointer; state_ stays alive until the destructor has joined the
  // thread.
  s->thread = std::thread(RunWindowThread, s);
  std::unique_lock<std::mutex> lock(s->mutex);
  // Blocks until the thread has either made its windows or given up.
  s->ready_changed.wait(lock, [s] { return s->ready; });
  return s->window != nullptr;
}

platform::Window ReceiverWindow::handle() const {
  return reinterpret_cast<platform::Window>(state_->window);
}

}  // namespace host
