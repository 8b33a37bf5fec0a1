#include "platform/posix/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace stand_in {
namespace {

std::atomic<bool> exiting{false};
std::atomic<bool> watching{false};

void MarkExiting() { exiting.store(true); }

}  // namespace

// exit() runs its handlers in the reverse order of their registration, and
// the loader's own handler, which runs the destructors of the shared
// libraries, is registered when the program starts, after the constructors
// of the libraries it was linked with have run. A handler registered in such
// a constructor would run after every library's destructor, too late; one
// registered once the program runs comes before them.
void WatchForExit() {
  if (watching.exchange(true)) return;
  std::atexit(MarkExiting);
}

bool ProcessExiting() { return exiting.load(); }

}  // namespace stand_in
}  // namespace platform
