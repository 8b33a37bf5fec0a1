// Test-only exports of the test plug-in. On Windows the platform is linked
// into this DLL, so its fault switches are the DLL's own: tests reach them
// through these exports.
#include <cstdint>

#include "platform/fault.h"

#ifndef PELLORIN_API
#define PELLORIN_API
#endif

extern "C" {

// The next n thread creations of the library fail.
void PELLORIN_API TestFailThreadCreations(std::int32_t n) {
  platform::fault::FailThreadCreations(n);
}

void PELLORIN_API TestResetFaults() { platform::fault::Reset(); }

}  // extern "C"
