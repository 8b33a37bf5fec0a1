#include "platform/posix/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace stand_in {
namespace {

std::atomic<bool> exiting{false};

void MarkExiting() { exiting.store(true); }

// exit() runs every handler before the destructors of the shared libraries,
// so the mark is set by the time a library's process detach runs.
__attribute__((constructor)) void WatchForExit() { std::atexit(MarkExiting); }

}  // namespace

bool ProcessExiting() { return exiting.load(); }

}  // namespace stand_in
}  // namespace platform
