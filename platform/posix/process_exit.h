// Whether the process is exiting, for the stand-in's process entry point:
// a destructor of a shared library runs both when the library is closed and
// when the process exits, and only the system can tell the two apart (as
// the reserved argument of the process detach does on Windows).
#pragma once

#include "platform/posix/system_api.h"

namespace platform {
namespace stand_in {

// Starts watching for exit(), once. Called when the first thread is
// created, which only a call from the running program does: threads are
// what a process detach must not wait for.
PELLORIN_SYSTEM_API void WatchForExit();

// True once exit() has begun running its handlers (and WatchForExit ran).
PELLORIN_SYSTEM_API bool ProcessExiting();

}  // namespace stand_in
}  // namespace platform
