#include "ini/file_lock.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace pellorin {

struct FileLock::Entry {
  std::timed_mutex file_mutex;
  int users = 0;  // holders and waiters; the entry goes when none is left
};

namespace {

struct LockTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, FileLock::Entry*> entries;
};

// Freed at unload only when no lock is held or awaited: a command thread
// cut off at unload may still hold one, and the table must outlive it.
class LockTableHolder {
 public:
  ~LockTableHolder() {
    // try_lock: a thread ended at unload may have died holding the mutex.
    if (!table_->mutex.try_lock()) return;
    const bool idle = table_->entries.empty();
    table_->mutex.unlock();
    if (idle) delete table_;
  }
  LockTable& table() { return *table_; }

 private:
  LockTable* table_ = new LockTable;
};

LockTable& Table() {
  static LockTableHolder holder;
  return holder.table();
}

}  // namespace

FileLock::FileLock(const std::u16string& key, std::uint32_t timeout_ms)
    : key_(key) {
  LockTable& table = Table();
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    Entry*& entry = table.entries[key_];
    if (entry == nullptr) entry = new Entry;
    ++entry->users;
    entry_ = entry;
  }
  // One deadline for both waits.
  const auto start = std::chrono::steady_clock::now();
  if (!entry_->file_mutex.try_lock_for(std::chrono::milliseconds(timeout_ms))) {
    return;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  const std::uint32_t left =
      waited >= timeout_ms ? 0
                           : timeout_ms - static_cast<std::uint32_t>(waited);
  held_ = writer_.Acquire(key_, left);
  if (!held_) entry_->file_mutex.unlock();
}

FileLock::~FileLock() {
  if (held_) {
    writer_.Release();
    entry_->file_mutex.unlock();
  }
  LockTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (--entry_->users == 0) {
    table.entries.erase(key_);
    delete entry_;
  }
}

}  // namespace pellorin
