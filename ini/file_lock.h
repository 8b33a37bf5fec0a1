// FileLock: serialises the rewrites of one file, in this process and in
// every other. Commands that change the same file take the lock under the
// same key (see platform::ResolveRewriteTarget) and so run one after the
// other; commands on different files never wait for each other. Inside the
// process the lock is a mutex per key, so that only one thread at a time
// waits for the system's lock (platform::WriterLock).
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
  explicit FileLock(const std::u16string& key,
                    std::uint32_t timeout_ms = kWaitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }

  struct Entry;  // one per key in use

 private:
  // Lets the in-process part of the lock go to the next waiter.
  void Let();

  std::u16string key_;
  Entry* entry_;
  platform::WriterLock writer_;
  bool held_ = false;
};

}  // namespace pellorin
