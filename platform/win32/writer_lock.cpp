// The writer lock on Windows: a named mutex in the session's namespace.
// The system hands an abandoned mutex (its holder ended without releasing
// it) to the next waiter, so a killed writer blocks nobody.
#include "platform/writer_lock.h"

#include <windows.h>

#include "platform/fault_state.h"
#include "platform/file.h"

namespace platform {

WriterLock::~WriterLock() { Release(); }

bool WriterLock::Acquire(const std::u16string& key, std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return false;
  const std::string name = "Pellorin-writer-" + WriterLockName(key);
  // Windows 9x knows no namespaces.
  HANDLE mutex =
      IsNtPlatform()
          ? CreateMutexW(nullptr, FALSE,
                         std::wstring(L"Local\\" +
                                      std::wstring(name.begin(), name.end()))
                             .c_str())
          : CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  const DWORD waited = WaitForSingleObject(mutex, timeout_ms);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  impl_ = mutex;
  fault::PauseAt(fault::Step::kLocked);
  return true;
}

void WriterLock::Release() {
  if (impl_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(impl_));
  CloseHandle(static_cast<HANDLE>(impl_));
  impl_ = nullptr;
}

}  // namespace platform
