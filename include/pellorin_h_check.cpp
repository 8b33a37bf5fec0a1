// Compiled as C++ by itself: pellorin.h must stand alone there too, without
// the library's own definitions.
#include "pellorin.h"

static_assert(PELLORIN_MARKER_LENGTH == sizeof(PELLORIN_RESULT_MARKER) - 1,
              "a marker is 32 characters");
static_assert(PELLORIN_MARKER_LENGTH == sizeof(PELLORIN_TRACE_MARKER) - 1,
              "a marker is 32 characters");

namespace {

constexpr bool SameText(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}

// The number in the `index`th dot-separated part of a version.
constexpr int VersionPart(const char* s, int index, int value = 0) {
  return *s == '\0' || (*s == '.' && index == 0)
             ? value
             : *s == '.' ? VersionPart(s + 1, index - 1, 0)
                         : VersionPart(s + 1, index,
                                       index == 0 ? value * 10 + (*s - '0')
                                                  : value);
}

}  // namespace

// The macros spell the one version of the top CMakeLists.txt, which reaches
// this file as PELLORIN_PROJECT_VERSION on another path than the header.
static_assert(SameText(PELLORIN_VERSION_STRING, PELLORIN_PROJECT_VERSION),
              "PELLORIN_VERSION_STRING is the project version");
static_assert(VersionPart(PELLORIN_PROJECT_VERSION, 0) == PELLORIN_VERSION_MAJOR,
              "PELLORIN_VERSION_MAJOR");
static_assert(VersionPart(PELLORIN_PROJECT_VERSION, 1) == PELLORIN_VERSION_MINOR,
              "PELLORIN_VERSION_MINOR");
static_assert(VersionPart(PELLORIN_PROJECT_VERSION, 2) == PELLORIN_VERSION_PATCH,
              "PELLORIN_VERSION_PATCH");

int PellorinHeaderCheck(PellorinDispatchSyncFn f) { return f ? 0 : 1; }
