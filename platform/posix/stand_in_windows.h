// The stand-in's windows: an in-process registry of windows with a class
// name, a text, a parent and a handler for WM_COPYDATA. Tests and hosts
// create them; the window services of the seam walk and message them.
//
// Z order: like Windows, a new top-level window goes to the top, so the walk
// from the desktop meets the newest first. Children follow one another in
// the order of creation (the first child is the oldest), as Windows links a
// new child window at the bottom of its siblings.
#pragma once
#include <cstdint>

#include "platform/posix/system_api.h"
#include "platform/types.h"

namespace platform {
namespace stand_in {

// Called on the sending thread for each WM_COPYDATA; one message at a time
// per window, as a window's own thread would handle them.
using CopyDataHandler = void (*)(void* context, Window window,
                                 std::uintptr_t data_word, const void* data,
                                 std::uint32_t bytes);

// Creates a window; parent 0 (or the desktop) makes it top-level. Returns 0
// when the parent does not exist. handler may be null: messages are then
// accepted and dropped.
PELLORIN_SYSTEM_API Window CreateStandInWindow(Window parent,
                                               const char* class_name,
                                               const char* text,
                                               CopyDataHandler handler,
                                               void* context);

// Destroys the window and its children. Waits until no message is being
// handled by them. Returns false when the window does not exist.
PELLORIN_SYSTEM_API bool DestroyStandInWindow(Window window);

// Changes the window text (SetWindowTextA).
PELLORIN_SYSTEM_API bool SetStandInWindowText(Window window, const char* text);

}  // namespace stand_in
}  // namespace platform
