// COM initialisation on the stand-in: there is no COM, so it only counts, per
// thread as the apartment would, and in total for tests.
#include <atomic>

#include "platform/posix/stand_in_com.h"
#include "platform/thread.h"

namespace platform {
namespace {
thread_local int depth = 0;
std::atomic<long> calls{0};
}  // namespace

void CoInitialize() {
  ++depth;
  ++calls;
}
void CoUninitialize() { --depth; }

namespace stand_in {
int ComInitDepth() { return depth; }
long ComInitCalls() { return calls.load(); }
}  // namespace stand_in

}  // namespace platform
