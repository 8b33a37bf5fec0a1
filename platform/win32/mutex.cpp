// The mutex as the system provides it: an unnamed, unowned kernel mutex.
#include "platform/mutex.h"

#include <windows.h>

namespace platform {

Mutex::Mutex() : impl_(CreateMutexW(nullptr, FALSE, nullptr)) {}
Mutex::~Mutex() {
  if (impl_ != nullptr) ::CloseHandle(impl_);
}
void Mutex::Lock() { ::WaitForSingleObject(impl_, INFINITE); }
void Mutex::Unlock() { ReleaseMutex(impl_); }

}  // namespace platform
