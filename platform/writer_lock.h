// WriterLock: the lock that serialises rewrites of one file across
// processes. On Windows it is a named kernel mutex in the session's
// namespace; on posix an flock on a lock file in a folder private to the
// user (/tmp/pellorin-locks-<uid>, mode 0700), never in the user's folder.
// Both are named from a hash of the file's key (see ResolveRewriteTarget),
// and the system lets go of both when the holding process dies: a writer
// that was killed never blocks the next one.
//
// It covers the processes of one user (of one session on Windows) on one
// machine. Two machines writing one file on a network share are not
// covered. Readers take no lock.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock();  // releases the lock when it is held
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Waits up to timeout_ms for the lock of key. True once it is held (also
  // when its last holder died holding it); false when the time ran out or
  // no lock could be made. Call it once.
  bool Acquire(const std::u16string& key, std::uint32_t timeout_ms);
  bool Held() const { return impl_ != nullptr; }
  // Lets the lock go (the thread that took it must); nothing when not held.
  void Release();

 private:
  void* impl_ = nullptr;
};

// The name-safe hash of a key: 64-bit FNV-1a over its UTF-16 units, as 16
// lower-case hex digits.
std::string WriterLockName(const std::u16string& key);

}  // namespace platform
