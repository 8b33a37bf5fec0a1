// The locks on Windows. The private lock: a named mutex in the session's
// namespace, which the system hands to the next waiter when its holder
// ends without releasing it. The lock file beside an INI file: LockFileEx
// byte ranges, which the system drops when the handle's process ends; Wine
// carries them into fcntl locks on the Unix file.
#include "platform/writer_lock.h"

#include <windows.h>

#include "platform/file.h"

namespace platform {
namespace {

const wchar_t* W(const Unit* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// Tries attempt until it succeeds or timeout_ms pass, with short sleeps:
// LockFileEx waits only without a time limit.
template <typename Attempt>
bool Polling(DWORD start, DWORD timeout_ms, Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    if (GetTickCount() - start >= timeout_ms) return false;
    Sleep(tries < 20 ? 0 : 1);
  }
}

// The bytes of the lock file (which stays empty: a range past the end may
// be locked, and nobody reads or writes the file).
constexpr DWORD kWriterByte = 0;
constexpr DWORD kPendingByte = 1;
constexpr DWORD kSharedByte = 2;

bool Range(HANDLE h, DWORD at, bool exclusive) {
  OVERLAPPED where;
  ZeroMemory(&where, sizeof where);
  where.Offset = at;
  return LockFileEx(h,
                    LOCKFILE_FAIL_IMMEDIATELY |
                        (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0),
                    0, 1, 0, &where) != 0;
}

void Unlock(HANDLE h, DWORD at) {
  OVERLAPPED where;
  ZeroMemory(&where, sizeof where);
  where.Offset = at;
  UnlockFileEx(h, 0, 1, 0, &where);
}

// The lock file is opened without sharing deletion: on Windows nobody can
// remove it while anyone holds it. (A Unix process can, under Wine: the
// name is looked at again after locking.)
HANDLE OpenLockFile(const std::u16string& name, bool writer) {
  HANDLE h = CreateFileW(
      W(name.c_str()), writer ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      writer ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  return h;
}

bool Exists(const std::u16string& name) {
  return GetFileAttributesW(W(name.c_str())) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

WriterLock::~WriterLock() { Release(); }

WriterLock::Result WriterLock::Acquire(const std::u16string& key,
                                       std::uint32_t timeout_ms,
                                       const char** problem) {
  if (impl_ != nullptr) return Result::kUnusable;
  const std::string name = "Pellorin-writer-" + WriterLockName(key);
  HANDLE mutex = CreateMutexW(
      nullptr, FALSE,
      std::wstring(L"Local\\" + std::wstring(name.begin(), name.end())).c_str());
  if (mutex == nullptr) {
    *problem = "no private lock can be made";
    return Result::kUnusable;
  }
  const DWORD waited = WaitForSingleObject(mutex, timeout_ms);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return Result::kTimedOut;
  }
  impl_ = mutex;
  return Result::kHeld;
}

void WriterLock::Release() {
  if (impl_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(impl_));
  CloseHandle(static_cast<HANDLE>(impl_));
  impl_ = nullptr;
}

LockBeside::~LockBeside() { Release(); }

LockBeside::Result LockBeside::LockWriter(const Unit* path,
                                          std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return Result::kNone;
  const DWORD start = GetTickCount();
  name_ = LockFileBeside(path);
  for (;;) {
    HANDLE h = OpenLockFile(name_, true);
    if (h == INVALID_HANDLE_VALUE) return Result::kNone;
    if (!Polling(start, timeout_ms,
                 [&] { return Range(h, kWriterByte, true); })) {
      CloseHandle(h);
      return Result::kTimedOut;
    }
    if (Exists(name_)) {
      impl_ = h;
      ranges_ = 1u << kWriterByte;
      return Result::kHeld;
    }
    Unlock(h, kWriterByte);
    CloseHandle(h);  // removed meanwhile: the one made now is taken
  }
}

bool LockBeside::StopReaders(std::uint32_t timeout_ms) {
  if (impl_ == nullptr) return false;
  const HANDLE h = static_cast<HANDLE>(impl_);
  const DWORD start = GetTickCount();
  if ((ranges_ & (1u << kPendingByte)) == 0) {
    if (!Polling(start, timeout_ms,
                 [&] { return Range(h, kPendingByte, true); })) {
      return false;
    }
    ranges_ |= 1u << kPendingByte;
  }
  if ((ranges_ & (1u << kSharedByte)) == 0) {
    if (!Polling(start, timeout_ms,
                 [&] { return Range(h, kSharedByte, true); })) {
      return false;
    }
    ranges_ |= 1u << kSharedByte;
  }
  return true;
}

bool LockBeside::StillInPlace() const {
  return impl_ != nullptr && Exists(name_);
}

LockBeside::Result LockBeside::LockReader(const Unit* path,
                                          std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return Result::kNone;
  HANDLE h = OpenLockFile(LockFileBeside(path), false);
  if (h == INVALID_HANDLE_VALUE) return Result::kNone;
  // The pending byte is passed on the way in: a writer holding it is
  // about to change the file.
  const bool got = Polling(GetTickCount(), timeout_ms, [&] {
    if (!Range(h, kPendingByte, false)) return false;
    const bool shared = Range(h, kSharedByte, false);
    Unlock(h, kPendingByte);
    return shared;
  });
  if (!got) {
    CloseHandle(h);
    return Result::kTimedOut;
  }
  impl_ = h;
  ranges_ = 1u << kSharedByte;
  return Result::kHeld;
}

void LockBeside::Release() {
  if (impl_ == nullptr) return;
  // Unlocked before the close: the system may drop the ranges of a closed
  // handle only later.
  const HANDLE h = static_cast<HANDLE>(impl_);
  for (DWORD at : {kWriterByte, kPendingByte, kSharedByte}) {
    if ((ranges_ & (1u << at)) != 0) Unlock(h, at);
  }
  CloseHandle(h);
  impl_ = nullptr;
  ranges_ = 0;
}

}  // namespace platform
