// The window services that host messaging uses.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace platform {

enum class WindowRelation { kChild, kNext };  // GW_CHILD, GW_HWNDNEXT

Window DesktopWindow();
Window RelatedWindow(Window w, WindowRelation relation);
// GetClassNameA / the window's text (as GetWindowTextA gives it, in the
// code page) into buf of cap bytes; returns the length. Neither sends the
// window a message, so either may ask about a window whose thread waits.
int WindowClassName(Window w, char* buf, int cap);
int WindowText(Window w, char* buf, int cap);
// True when w belongs to this process (GetWindowThreadProcessId). The
// stand-in's windows all do.
bool WindowOfThisProcess(Window w);

// SendMessageA(w, WM_COPYDATA, 0, &COPYDATASTRUCT{data_word, bytes, data}).
// Returns when the receiver has handled the message; false when the window
// does not exist.
bool SendCopyData(Window w, std::uintptr_t data_word, const void* data,
                  std::uint32_t bytes);

}  // namespace platform
