// FileLock: serialises the rewrites of one file, in this process and in
// every other. Commands that change the same file take the lock under the
// same key (see platform::ResolveRewriteTarget) and so run one after the
// other; commands on different files never wait for each other. Inside the
// process the lock is a mutex per key, so that only one thread at a time
// waits for the system's locks: the private lock (platform::WriterLock),
// then the lock file beside the file (platform::LockBeside), which every
// writer of the file shares, whatever process, user, Wine prefix or
// machine it runs in. Where no lock file can be made, the private lock
// alone serves; where the private lock cannot be made (its folder is
// another user's), the lock file alone.
//
// The wait is bounded: a file whose lock does not come free within the
// time is left alone, and the command fails.
#pragma once
#include <cstdint>
#include <string>

#include "platform/writer_lock.h"

namespace pellorin {

class FileLock {
 public:
  // How long a rewrite waits for another writer of the file.
  static constexpr std::uint32_t kWaitMs = 10000;

  // Waits up to timeout_ms until no other holder of this key, in any
  // process, holds it; Held() then tells whether it was taken.
  // path: the file, beside which its lock file lies.
  FileLock(const std::u16string& key, const platform::Unit* path,
           std::uint32_t timeout_ms = kWaitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }
  // Why the lock is not held (a static text).
  const char* Problem() const { return problem_; }
  // Before the file changes (the rename, or the first write in place):
  // stops new readers and waits up to timeout_ms for those reading. False
  // when some still read then; true where no lock file is held.
  bool StopReaders(std::uint32_t timeout_ms);
  // False when the lock file was removed or replaced while it was held, so
  // that another writer may be at work: the change must not be made.
  bool StillHeld() const;

  struct Entry;  // one per key in use

 private:
  // Lets the in-process part of the lock go to the next waiter.
  void Let();

  std::u16string key_;
  Entry* entry_;
  platform::WriterLock writer_;
  platform::LockBeside beside_;
  bool held_ = false;
  const char* problem_ = nullptr;
};

}  // namespace pellorin
