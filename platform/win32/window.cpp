// The window services of the system used for host messaging.
#include "platform/window.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {
HWND AsHwnd(Window w) { return reinterpret_cast<HWND>(w); }
Window AsWindow(HWND h) { return reinterpret_cast<Window>(h); }

// On the heap, not the stack: a receiver that answers after its sender gave
// up on it, or after the sender was ended in its send, still reads it.
COPYDATASTRUCT* NewCopyData(std::uintptr_t data_word, const void* data,
                            std::uint32_t bytes) {
  auto* copy = new COPYDATASTRUCT;
  copy->dwData = data_word;
  copy->cbData = bytes;
  copy->lpData = const_cast<void*>(data);
  return copy;
}
}  // namespace

Window DesktopWindow() { return AsWindow(GetDesktopWindow()); }

Window RelatedWindow(Window w, WindowRelation relation) {
  return AsWindow(GetWindow(
      AsHwnd(w), relation == WindowRelation::kChild ? GW_CHILD : GW_HWNDNEXT));
}

int WindowClassName(Window w, char* buf, int cap) {
  return GetClassNameA(AsHwnd(w), buf, cap);
}

// The text the window keeps, read without a message. GetWindowTextA would
// send WM_GETTEXT to a window of this process, and its thread may be a
// host's that waits in DispatchSync for the very command thread that asks.
int WindowText(Window w, char* buf, int cap) {
  if (buf == nullptr || cap <= 0) return 0;
  std::wstring wide(static_cast<std::size_t>(cap), L'\0');
  const int n = InternalGetWindowText(AsHwnd(w), &wide[0], cap);
  int out = 0;
  if (n > 0) {
    out = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), n, buf, cap - 1,
                              nullptr, nullptr);
  }
  buf[out] = '\0';
  return out;
}

bool WindowOfThisProcess(Window w) {
  DWORD process = 0;
  return GetWindowThreadProcessId(AsHwnd(w), &process) != 0 &&
         process == GetCurrentProcessId();
}

bool WindowOfThisThread(Window w) {
  return GetWindowThreadProcessId(AsHwnd(w), nullptr) == GetCurrentThreadId();
}

bool SendCopyData(Window w, std::uintptr_t data_word, const void* data,
                  std::uint32_t bytes) {
  COPYDATASTRUCT* copy = NewCopyData(data_word, data, bytes);
  // The receiver's answer means nothing here; only a missing window fails.
  SetLastError(ERROR_SUCCESS);
  const LRESULT answer =
      SendMessageA(AsHwnd(w), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(copy));
  const bool sent = answer != 0 || GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
  delete copy;
  return sent;
}

SendOutcome SendCopyDataWithin(Window w, std::uintptr_t data_word,
                               const void* data, std::uint32_t bytes,
                               std::uint32_t timeout_ms) {
  COPYDATASTRUCT* copy = NewCopyData(data_word, data, bytes);
  DWORD_PTR answer = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutA(AsHwnd(w), WM_COPYDATA, 0,
                          reinterpret_cast<LPARAM>(copy),
                          SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout_ms,
                          &answer) != 0) {
    delete copy;
    return SendOutcome::kAnswered;
  }
  if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE || !IsWindow(AsHwnd(w))) {
    delete copy;
    return SendOutcome::kNoWindow;
  }
  // Still in the receiver's queue, perhaps: the copy stays where it is.
  return SendOutcome::kNoAnswer;
}

}  // namespace platform
