// Real windows on a thread of their own, which runs the message loop that
// SendMessage needs to reach them, so that WM_COPYDATA sent from any thread
// is handled there, one message at a time.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/receiving_window.h"
#include "client/utf8.h"

namespace pellorin_client {

namespace {
// Asks the window's own thread to destroy the window and end its loop.
constexpr UINT kCloseMessage = WM_APP + 1;
}  // namespace

struct ReceivingWindow::State {
  WindowSpec spec{""};
  Handler handler;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable ready_changed;
  bool ready = false;
  HWND window = nullptr;
  DWORD thread_id = 0;
};

namespace {

using State = ReceivingWindow::State;

LRESULT CALLBACK ReceiverProc(HWND w, UINT message, WPARAM wparam,
                              LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(w, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (s != nullptr && s->handler && data != nullptr) {
      CopyData received;
      received.data_word = data->dwData;
      received.bytes = data->cbData;
      received.text = CopyDataText(data->lpData, data->cbData);
      s->handler(received);
    }
    return TRUE;
  }
  if (message == kCloseMessage) {
    DestroyWindow(w);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, message, wparam, lparam);
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ReceiverProc), &module);
  return module;
}

// A class registered already (by another window of it) is fine.
bool RegisterWindowClass(const std::u16string& name, WNDPROC proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  wc.lpszClassName = reinterpret_cast<const wchar_t*>(name.c_str());
  return RegisterClassExW(&wc) != 0 ||
         GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

const wchar_t* Wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

HWND CreateWindows(State* s) {
  const std::u16string class_name = Utf8ToUtf16(s->spec.class_name);
  const std::u16string text = Utf8ToUtf16(s->spec.text);
  if (!RegisterWindowClass(class_name, ReceiverProc)) return nullptr;
  // Never shown: a window that is not visible is never painted, and
  // painting may need the loader lock, which an unload holds while it
  // sends this window what is still queued.
  const HWND parent = reinterpret_cast<HWND>(s->spec.parent);
  const DWORD style = parent != nullptr ? WS_CHILD : WS_OVERLAPPEDWINDOW;
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE, Wide(class_name),
                                Wide(text), style, 0, 0, 120, 80, parent,
                                nullptr, ThisModule(), s);
  if (window == nullptr || s->spec.child_class.empty()) return window;
  const std::u16string child_class = Utf8ToUtf16(s->spec.child_class);
  const std::u16string child_text = Utf8ToUtf16(s->spec.child_text);
  HWND child = nullptr;
  if (RegisterWindowClass(child_class, DefWindowProcW)) {
    child = CreateWindowExW(0, Wide(child_class), Wide(child_text), WS_CHILD,
                            0, 0, 10, 10, window, nullptr, ThisModule(),
                            nullptr);
  }
  if (child == nullptr) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

void RunWindowThread(State* s) {
  const HWND window = CreateWindows(s);
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->window = window;
    s->thread_id = GetCurrentThreadId();
    s->ready = true;
  }
  s->ready_changed.notify_all();
  if (window == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

ReceivingWindow::ReceivingWindow() : state_(new State) {}

ReceivingWindow::~ReceivingWindow() {
  if (!state_->thread.joinable()) return;
  // A child whose parent went first is gone already; then only the loop
  // needs to end.
  if (state_->window == nullptr ||
      !PostMessageW(state_->window, kCloseMessage, 0, 0)) {
    PostThreadMessageW(state_->thread_id, WM_QUIT, 0, 0);
  }
  state_->thread.join();
}

bool ReceivingWindow::Create(const WindowSpec& spec, Handler handler) {
  State* s = state_.get();
  if (s->thread.joinable()) return false;
  s->spec = spec;
  s->handler = std::move(handler);
  s->thread = std::thread(RunWindowThread, s);
  std::unique_lock<std::mutex> lock(s->mutex);
  s->ready_changed.wait(lock, [s] { return s->ready; });
  return s->window != nullptr;
}

platform::Window ReceivingWindow::handle() const {
  return reinterpret_cast<platform::Window>(state_->window);
}

}  // namespace pellorin_client
