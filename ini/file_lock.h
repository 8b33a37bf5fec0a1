// FileLock: serialises this process's rewrites of one file. Commands that
// change the same file take the lock under the same key (the resolved path,
// case-folded where the file system ignores case) and so run one after the
// other; commands on different files never wait for each other.
#pragma once
#include <string>

namespace pellorin {

class FileLock {
 public:
  // Blocks until no other FileLock with this key is held.
  explicit FileLock(const std::u16string& key);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  struct Entry;  // one per key in use

 private:
  std::u16string key_;
  Entry* entry_;
};

}  // namespace pellorin
