// The locks that serialise the rewrites of one file across processes, and
// keep readers away from the moment a writer changes it.
//
// LockBeside: a lock file beside the INI file, ".<name>.~pel-lock" (hidden
// on Windows; ".~pel-<hash of name>.lock" where that name would be too
// long), empty, one per INI file, made by the first writer and never
// removed. Its byte ranges follow SQLite's lock protocol: a writer holds the
// writer byte for its whole rewrite; readers hold the shared byte while
// they read; a writer ready to rename (or to write in place) takes the
// pending byte, which stops new readers, and then waits for the readers
// already reading. A reader never waits for a writer that is still writing
// its temporary file. Natively the ranges are open-file-description fcntl
// locks; on Windows LockFileEx, which Wine carries into fcntl locks on the
// same file: the native and the Windows builds, Wine prefixes, users,
// sessions and machines on a network share all meet on it. The system
// drops every range when its holder dies.
//
// WriterLock: the private lock of before, kept under the lock file (and in
// its place where no lock file can be made): a named kernel mutex in the
// session's namespace on Windows; natively an flock on a lock file in a
// folder of the user's own ($XDG_RUNTIME_DIR, else
// /tmp/pellorin-locks-<uid>, its owner and mode checked). Named from a hash
// of the file's key (see ResolveRewriteTarget). It covers the processes of
// one user (one session) on one machine.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform {

class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock();  // releases the lock when it is held
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  enum class Result { kHeld, kTimedOut, kUnusable };
  // Waits up to timeout_ms for the lock of key. kHeld once it is held (also
  // when its last holder died holding it); kTimedOut when the time ran out;
  // kUnusable when no lock could be made, with the reason in *problem (a
  // static text naming the folder's fault, natively). Call it once.
  Result Acquire(const std::u16string& key, std::uint32_t timeout_ms,
                 const char** problem);
  bool Held() const { return impl_ != nullptr; }
  // Lets the lock go (the thread that took it must); nothing when not held.
  void Release();

 private:
  void* impl_ = nullptr;
};

class LockBeside {
 public:
  LockBeside() = default;
  ~LockBeside();  // lets every range go
  LockBeside(const LockBeside&) = delete;
  LockBeside& operator=(const LockBeside&) = delete;

  enum class Result {
    kHeld,
    kNone,  // no lock file here (a reader), or none can be made (a writer)
    kTimedOut,
  };
  // A writer of path: opens the lock file, creating it where it is
  // missing, and waits up to timeout_ms for the writer byte. After locking,
  // the file under the lock file's name must be the one locked; a lock
  // file removed or replaced meanwhile is locked again.
  Result LockWriter(const Unit* path, std::uint32_t timeout_ms);
  // The writer, ready to change the file: stops new readers, then waits up
  // to timeout_ms for the readers that are reading. False when some still
  // read then (new readers stay stopped either way).
  bool StopReaders(std::uint32_t timeout_ms);
  // The writer, before it changes the file: true while the lock file it
  // holds is still the one under its name.
  bool StillInPlace() const;
  // A reader of path: only where the lock file exists (a reader never makes
  // one), takes the shared byte, waiting up to timeout_ms while a writer
  // holds the pending byte.
  Result LockReader(const Unit* path, std::uint32_t timeout_ms);
  bool Held() const { return impl_ != nullptr; }
  void Release();

 private:
  void* impl_ = nullptr;
  // The bytes held, one bit each: Windows unlocks them one by one; natively
  // closing the lock file lets go of them all.
  [[maybe_unused]] unsigned ranges_ = 0;
  std::u16string name_;
};

// The lock file's path for the file at path (beside it).
std::u16string LockFileBeside(const std::u16string& path);

// The name-safe hash of a key: 64-bit FNV-1a over its UTF-16 units, as 16
// lower-case hex digits.
std::string WriterLockName(const std::u16string& key);

// For tests: holds the process still at the step "locked" (see
// fault::PauseAt). Nothing in the product build.
void PauseWhenLocked();

}  // namespace platform
