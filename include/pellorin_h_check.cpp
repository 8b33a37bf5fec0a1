// Compiled as C++ by itself: pellorin.h must stand alone there too, without
// the library's own definitions.
#include "pellorin.h"

static_assert(PELLORIN_MARKER_LENGTH == sizeof(PELLORIN_RESULT_MARKER) - 1,
              "a marker is 32 characters");
static_assert(PELLORIN_MARKER_LENGTH == sizeof(PELLORIN_TRACE_MARKER) - 1,
              "a marker is 32 characters");

int PellorinHeaderCheck(PellorinDispatchSyncFn f) { return f ? 0 : 1; }
