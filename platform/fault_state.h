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

// True when a failure of this kind is armed; consumes it.
bool Take(Kind kind);

}  // namespace fault
}  // namespace platform
