// Per-thread last error of the stand-in, as the Windows thread block keeps it.
#include "platform/posix/last_error.h"

#include "platform/thread.h"

namespace platform {
namespace {
thread_local std::uint32_t last_error = 0;
}  // namespace

void SetLastError(std::uint32_t code) { last_error = code; }
std::uint32_t LastError() { return last_error; }

}  // namespace platform
