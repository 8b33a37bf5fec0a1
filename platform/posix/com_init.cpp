// COM initialisation on the stand-in: there is no COM, so it only counts, per
// thread as the apartment would, and in total for tests. A thread that a
// test put into the multithreaded apartment refuses CoInitialize, as COM does.
#include <atomic>

#include "platform/posix/stand_in_com.h"
#include "platform/thread.h"

namespace platform {
namespace {
thread_local int depth = 0;
thread_local bool multithreaded = false;
std::atomic<long> calls{0};
}  // namespace

bool CoInitialize() {
  ++calls;
  if (multithreaded) return false;
  ++depth;
  return true;
}
void CoUninitialize() {
  --depth;
  if (depth <= 0) multithreaded = false;
}

namespace stand_in {
int ComInitDepth() { return depth; }
long ComInitCalls() { return calls.load(); }
void ComEnterMultithreaded() {
  ++depth;
  multithreaded = true;
}
}  // namespace stand_in

}  // namespace platform
