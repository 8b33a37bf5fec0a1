// The test-only fault switches, the same on both targets: each arms its kind
// through the target's Arm.
#include "platform/fault.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_state.h"
#include "platform/thread.h"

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

void PauseAt(Step step) {
  static const char* const kNames[] = {"locked", "before-rename",
                                       "after-rename"};
  const char* wanted = std::getenv("PELLORIN_TEST_PAUSE");
  if (wanted == nullptr) return;
  const char* name = kNames[static_cast<int>(step)];
  const std::size_t length = std::strlen(name);
  if (std::strncmp(wanted, name, length) != 0 || wanted[length] != ':') return;
  if (std::FILE* marker = std::fopen(wanted + length + 1, "wb")) {
    std::fclose(marker);
  }
  // Until the test removes the marker (or kills the process), at most a
  // minute.
  for (int tick = 0; tick < 6000; ++tick) {
    Sleep(10);
    if (std::FILE* marker = std::fopen(wanted + length + 1, "rb")) {
      std::fclose(marker);
    } else {
      break;
    }
  }
}

}  // namespace fault
}  // namespace platform
