// The consuming side of test-only fault injection, for the seam's own
// implementations: each call takes one armed failure of that kind, if any.
#pragma once

namespace platform {
namespace fault {

enum class Kind {
  kThreadCreate,
  kFileOpen,
  kFileWrite,
  kFileClose,
  kFileReplace
};
constexpr int kKindCount = 5;

// True when a failure of this kind is armed; consumes it.
bool Take(Kind kind);

// Arms n failures of one kind after pass operations that go through (both
// taken as 0 when negative); n and pass 0 disarm it. Each target keeps the
// counts where every module of the process sees them.
void Arm(Kind kind, int n, int pass);

}  // namespace fault
}  // namespace platform
