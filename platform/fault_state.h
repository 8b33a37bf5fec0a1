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

#ifdef PELLORIN_TESTING
// True when a failure of this kind is armed; consumes it.
bool Take(Kind kind);
#else
// The product build of the seam has no switches: nothing can make its
// operations fail, and no operation pays for asking.
inline bool Take(Kind) { return false; }
#endif

// Arms n failures of one kind after pass operations that go through (both
// taken as 0 when negative); n and pass 0 disarm it. Each target keeps the
// counts where every module of the process sees them.
void Arm(Kind kind, int n, int pass);

// Steps of a rewrite at which a test can hold the process still, to kill it
// there (see PauseAt).
enum class Step { kLocked, kBeforeRename, kAfterRename };

// In test builds: when the environment variable PELLORIN_TEST_PAUSE is
// "<step>:<marker file>" and names this step ("locked", "before-rename",
// "after-rename"), creates the marker file and waits until a test in another
// process removes it (then goes on) or kills this one; at most a minute.
// The product build does nothing here.
#ifdef PELLORIN_TESTING
void PauseAt(Step step);
#else
inline void PauseAt(Step) {}
#endif

}  // namespace fault
}  // namespace platform
