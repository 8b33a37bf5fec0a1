// The test-only fault switches, the same on both targets: each arms its kind
// through the target's Arm.
#include "platform/fault.h"

#include "platform/fault_state.h"

namespace platform {
namespace fault {

void FailThreadCreations(int n) { Arm(Kind::kThreadCreate, n, 0); }
void FailFileOpens(int n) { Arm(Kind::kFileOpen, n, 0); }
void FailFileWrites(int n) { Arm(Kind::kFileWrite, n, 0); }
void FailFileCloses(int n) { Arm(Kind::kFileClose, n, 0); }
void FailFileReplaces(int n) { Arm(Kind::kFileReplace, n, 0); }
void FailFileOpensAfter(int pass, int n) { Arm(Kind::kFileOpen, n, pass); }
void FailFileWritesAfter(int pass, int n) { Arm(Kind::kFileWrite, n, pass); }

void Reset() {
  for (int kind = 0; kind < kKindCount; ++kind) {
    Arm(static_cast<Kind>(kind), 0, 0);
  }
}

}  // namespace fault
}  // namespace platform
