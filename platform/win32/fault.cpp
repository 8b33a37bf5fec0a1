// Fault switches on Windows. The DLL and the test program each link the seam
// statically, so the switches live in a small shared memory section named
// after the process: a test that arms them reaches the DLL it loaded. The
// section exists only once a test armed something.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/fault_state.h"

namespace platform {
namespace fault {
namespace {

struct Switches {
  volatile LONG armed[kKindCount];
  volatile LONG passing[kKindCount];  // go through before the armed failures
};

std::atomic<Switches*> switches{nullptr};

// The process's switches; created only when create is true.
Switches* Shared(bool create) {
  Switches* s = switches.load();
  if (s != nullptr) return s;
  wchar_t name[64];
  _snwprintf(name, 64, L"Local\\PellorinFaultSwitches-%lu",
             static_cast<unsigned long>(GetCurrentProcessId()));
  const DWORD saved_error = GetLastError();
  HANDLE mapping =
      create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                  0, sizeof(Switches), name)
             : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
  void* view = nullptr;
  if (mapping != nullptr) {
    view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Switches));
  }
  SetLastError(saved_error);
  if (view == nullptr) {
    if (mapping != nullptr) CloseHandle(mapping);
    return nullptr;
  }
  Switches* expected = nullptr;
  if (!switches.compare_exchange_strong(expected,
                                        static_cast<Switches*>(view))) {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return expected;
  }
  // The handle stays open for the rest of the process: the section loses
  // its name, and other modules could no longer find it, once no handle is
  // left.
  return static_cast<Switches*>(view);
}

// True when the count was above 0; takes one from it.
bool TakeFrom(volatile LONG* count) {
  LONG n = *count;
  while (n > 0) {
    const LONG seen = InterlockedCompareExchange(count, n - 1, n);
    if (seen == n) return true;
    n = seen;
  }
  return false;
}

}  // namespace

// Disarming needs no section: with none, nothing is armed.
void Arm(Kind kind, int n, int pass) {
  if (Switches* s = Shared(n > 0 || pass > 0)) {
    InterlockedExchange(&s->passing[static_cast<int>(kind)],
                        pass > 0 ? pass : 0);
    InterlockedExchange(&s->armed[static_cast<int>(kind)], n > 0 ? n : 0);
  }
}

bool Take(Kind kind) {
  Switches* s = Shared(false);
  if (s == nullptr) return false;
  if (TakeFrom(&s->passing[static_cast<int>(kind)])) return false;
  return TakeFrom(&s->armed[static_cast<int>(kind)]);
}

}  // namespace fault
}  // namespace platform
