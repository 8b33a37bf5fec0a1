// Whether the process is exiting, for the stand-in's process entry point:
// a destructor of a shared library runs both when the library is closed and
// when the process exits, and only the system can tell the two apart (as
// the reserved argument of the process detach does on Windows).
#pragma once

#include "platform/posix/system_api.h"

namespace platform {
namespace stand_in {

// True once exit() has begun running its handlers.
PELLORIN_SYSTEM_API bool ProcessExiting();

}  // namespace stand_in
}  // namespace platform
