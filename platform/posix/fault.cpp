// Fault switches of the stand-in. They live in the shared system library, so
// a test that arms them reaches the plug-in loaded into the same process.
#include "platform/fault.h"

#include <atomic>

#include "platform/fault_state.h"

namespace platform {
namespace fault {
namespace {

constexpr int kKinds = 5;
std::atomic<int> armed[kKinds];
std::atomic<int> passing[kKinds];  // go through before the armed failures

void Arm(Kind kind, int n, int pass = 0) {
  passing[static_cast<int>(kind)].store(pass > 0 ? pass : 0);
  armed[static_cast<int>(kind)].store(n > 0 ? n : 0);
}

// True when one of the operations that go through first is left; takes it.
bool TakeFrom(std::atomic<int>& count) {
  int n = count.load();
  while (n > 0) {
    if (count.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace

bool Take(Kind kind) {
  if (TakeFrom(passing[static_cast<int>(kind)])) return false;
  std::atomic<int>& count = armed[static_cast<int>(kind)];
  int n = count.load();
  while (n > 0) {
    if (count.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

void FailThreadCreations(int n) { Arm(Kind::kThreadCreate, n); }
void FailFileOpens(int n) { Arm(Kind::kFileOpen, n); }
void FailFileWrites(int n) { Arm(Kind::kFileWrite, n); }
void FailFileCloses(int n) { Arm(Kind::kFileClose, n); }
void FailFileReplaces(int n) { Arm(Kind::kFileReplace, n); }
void FailFileOpensAfter(int pass, int n) { Arm(Kind::kFileOpen, n, pass); }
void FailFileWritesAfter(int pass, int n) { Arm(Kind::kFileWrite, n, pass); }
void Reset() {
  for (auto& count : passing) count.store(0);
  for (auto& count : armed) count.store(0);
}

}  // namespace fault
}  // namespace platform
