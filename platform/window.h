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
// True when w belongs to the calling thread. The stand-in's windows belong
// to no thread: they handle messages on the sending one.
bool WindowOfThisThread(Window w);

// SendMessageA(w, WM_COPYDATA, 0, &COPYDATASTRUCT{data_word, bytes, data}).
// Returns when the receiver has handled the message; false when the window
// does not exist.
bool SendCopyData(Window w, std::uintptr_t data_word, const void* data,
                  std::uint32_t bytes);

// How a bounded send ended.
enum class SendOutcome { kAnswered, kNoWindow, kNoAnswer };
// As SendCopyData, but waits at most timeout_ms for the answer, and not at
// all for a thread the system takes for hung (SendMessageTimeoutA with
// SMTO_NORMAL | SMTO_ABORTIFHUNG). On kNoAnswer the receiver may still
// handle the message later, reading data then: the caller must keep data
// valid for good. The stand-in's windows answer on the sending thread.
SendOutcome SendCopyDataWithin(Window w, std::uintptr_t data_word,
                               const void* data, std::uint32_t bytes,
                               std::uint32_t timeout_ms);

}  // namespace platform
