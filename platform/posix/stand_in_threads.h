// Test accessors of the stand-in's threads, which cannot be stopped from
// outside: a terminated thread is only marked and goes on running.
#pragma once
#include <cstddef>

#include "platform/posix/system_api.h"
#include "platform/types.h"

namespace platform {
namespace stand_in {

// True once TerminateThread was called on the (still open) thread handle.
PELLORIN_SYSTEM_API bool IsTerminated(Handle thread);
// True on a thread of ours that TerminateThread has cut off.
PELLORIN_SYSTEM_API bool CurrentThreadTerminated();
// The threads and semaphores whose handles are open, as a handle count.
PELLORIN_SYSTEM_API std::size_t OpenObjectCount();

}  // namespace stand_in
}  // namespace platform
