// Test-only exports of the test plug-in. On Windows the seam is linked into
// this DLL, so its fault switches are the DLL's own: tests reach them
// through these exports.
#include <cstdint>

#include "pellorin.h"
#include "platform/fault.h"

extern "C" {

// The next n thread creations of the library fail.
PELLORIN_EXPORT void PELLORIN_CALL TestFailThreadCreations(std::int32_t n) {
  platform::fault::FailThreadCreations(n);
}

PELLORIN_EXPORT void PELLORIN_CALL TestResetFaults() {
  platform::fault::Reset();
}

}  // extern "C"
