// The test window on Windows: a real window of a registered class, created
// on a thread of its own that runs a message loop, so that WM_COPYDATA sent
// from any thread is handled there, one message at a time.
#include "platform/test_window.h"

#include <windows.h>

#include <string>

#include "platform/copy_data_log.h"

namespace platform {
namespace {
// Asks the window's own thread to destroy the window and end its loop.
constexpr UINT kCloseMessage = WM_APP + 1;
}  // namespace

struct TestWindow::Impl {
  std::string class_name;
  std::string text;
  HWND parent = nullptr;
  HWND hwnd = nullptr;
  HANDLE thread = nullptr;
  DWORD thread_id = 0;
  HANDLE created = nullptr;  // event: the window exists (or failed)

  CopyDataLog log;

  static HMODULE Module() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&WindowProc), &module);
    return module;
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp,
                                     LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lp);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self =
        reinterpret_cast<Impl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && msg == WM_COPYDATA) {
      const auto& copy = *reinterpret_cast<const COPYDATASTRUCT*>(lp);
      self->log.Record(copy.dwData, copy.lpData, copy.cbData);
      return TRUE;
    }
    if (msg == kCloseMessage) {
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
  }

  static DWORD WINAPI Loop(void* arg) {
    auto* self = static_cast<Impl*>(arg);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = Module();
    wc.lpszClassName = self->class_name.c_str();
    RegisterClassExA(&wc);  // already registered by another window is fine
    // Never shown: a window that is not visible is never painted, and
    // painting may need the loader lock, which an unload holds while it
    // sends this window what is still queued.
    const DWORD style =
        self->parent != nullptr ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    self->hwnd = CreateWindowExA(WS_EX_NOACTIVATE, self->class_name.c_str(),
                                 self->text.c_str(), style, 0, 0, 120, 80,
                                 self->parent, nullptr, wc.hInstance, self);
    const bool ok = self->hwnd != nullptr;
    SetEvent(self->created);
    if (!ok) return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return 0;
  }
};

TestWindow::TestWindow(const char* class_name, const char* text, Window parent)
    : impl_(new Impl) {
  impl_->class_name = class_name != nullptr ? class_name : "";
  impl_->text = text != nullptr ? text : "";
  impl_->parent = reinterpret_cast<HWND>(parent);
  impl_->created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl_->thread =
      CreateThread(nullptr, 0, &Impl::Loop, impl_, 0, &impl_->thread_id);
  if (impl_->thread != nullptr) {
    WaitForSingleObject(impl_->created, INFINITE);
  }
}

TestWindow::~TestWindow() {
  if (impl_->thread != nullptr) {
    // A child whose parent went first is gone already; then only the loop
    // needs to end.
    if (impl_->hwnd == nullptr ||
        !PostMessageA(impl_->hwnd, kCloseMessage, 0, 0)) {
      PostThreadMessageA(impl_->thread_id, WM_QUIT, 0, 0);
    }
    WaitForSingleObject(impl_->thread, INFINITE);
    CloseHandle(impl_->thread);
  }
  CloseHandle(impl_->created);
  delete impl_;
}

Window TestWindow::handle() const {
  return reinterpret_cast<Window>(impl_->hwnd);
}

CopyDataLog& TestWindow::log() const { return impl_->log; }

}  // namespace platform
