// Fault switches of the stand-in. They live in the shared system library, so
// a test that arms them reaches the plug-in loaded into the same process.
#include <atomic>

#include "platform/fault_state.h"

namespace platform {
namespace fault {
namespace {

std::atomic<int> armed[kKindCount];
std::atomic<int> passing[kKindCount];  // go through before the armed failures

// True when the count was above 0; takes one from it.
bool TakeFrom(std::atomic<int>& count) {
  int n = count.load();
  while (n > 0) {
    if (count.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace

void Arm(Kind kind, int n, int pass) {
  passing[static_cast<int>(kind)].store(pass > 0 ? pass : 0);
  armed[static_cast<int>(kind)].store(n > 0 ? n : 0);
}

bool Take(Kind kind) {
  if (TakeFrom(passing[static_cast<int>(kind)])) return false;
  return TakeFrom(armed[static_cast<int>(kind)]);
}

}  // namespace fault
}  // namespace platform
