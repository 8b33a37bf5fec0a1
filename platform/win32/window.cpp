// The window services of the system used for host messaging.
#include "platform/window.h"

#include <windows.h>

namespace platform {

namespace {
HWND AsHwnd(Window w) { return reinterpret_cast<HWND>(w); }
Window AsWindow(HWND h) { return reinterpret_cast<Window>(h); }
}  // namespace

Window DesktopWindow() { return AsWindow(GetDesktopWindow()); }

Window RelatedWindow(Window w, WindowRelation relation) {
  return AsWindow(GetWindow(
      AsHwnd(w), relation == WindowRelation::kChild ? GW_CHILD : GW_HWNDNEXT));
}

int WindowClassName(Window w, char* buf, int cap) {
  return GetClassNameA(AsHwnd(w), buf, cap);
}

int WindowText(Window w, char* buf, int cap) {
  return GetWindowTextA(AsHwnd(w), buf, cap);
}

bool WindowOfThisProcess(Window w) {
  DWORD process = 0;
  return GetWindowThreadProcessId(AsHwnd(w), &process) != 0 &&
         process == GetCurrentProcessId();
}

bool SendCopyData(Window w, std::uintptr_t data_word, const void* data,
                  std::uint32_t bytes) {
  COPYDATASTRUCT copy;
  copy.dwData = data_word;
  copy.cbData = bytes;
  copy.lpData = const_cast<void*>(data);
  // The receiver's answer means nothing here; only a missing window fails.
  SetLastError(ERROR_SUCCESS);
  const LRESULT answer =
      SendMessageA(AsHwnd(w), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  return answer != 0 || GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace platform
