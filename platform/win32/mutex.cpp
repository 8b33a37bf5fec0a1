// The mutex as the system provides it: an unnamed, unowned kernel mutex, or
// a critical section for the light kind.
#include "platform/mutex.h"

#include <windows.h>

#include <new>

namespace platform {

Mutex::Mutex(MutexKind kind) : impl_(nullptr), kind_(kind) {
  if (kind_ == MutexKind::kLight) {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    impl_ = section;
  } else {
    impl_ = CreateMutexW(nullptr, FALSE, nullptr);
  }
}

Mutex::~Mutex() {
  if (kind_ == MutexKind::kLight) {
    auto* section = static_cast<CRITICAL_SECTION*>(impl_);
    DeleteCriticalSection(section);
    delete section;
  } else if (impl_ != nullptr) {
    ::CloseHandle(impl_);
  }
}

void Mutex::Lock() {
  if (kind_ == MutexKind::kLight) {
    EnterCriticalSection(static_cast<CRITICAL_SECTION*>(impl_));
  } else {
    ::WaitForSingleObject(impl_, INFINITE);
  }
}

void Mutex::Unlock() {
  if (kind_ == MutexKind::kLight) {
    LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(impl_));
  } else {
    ReleaseMutex(impl_);
  }
}

}  // namespace platform
