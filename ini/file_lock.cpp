#include "ini/file_lock.h"

#include <mutex>
#include <unordered_map>

#include "plugin/module.h"

namespace pellorin {

struct FileLock::Entry {
  std::mutex file_mutex;
  int users = 0;  // holders and waiters; the entry goes when none is left
};

namespace {

struct LockTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, FileLock::Entry*> entries;
};

// Freed at unload only when no lock is held or awaited: a command thread
// cut off at unload may still hold one, and the table must outlive it. At
// process exit (this destructor may run before the library's detach, while
// commands still run) it is left alone.
class LockTableHolder {
 public:
  ~LockTableHolder() {
    if (!ModuleUnloaded()) return;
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

FileLock::FileLock(const std::u16string& key) : key_(key) {
  LockTable& table = Table();
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    Entry*& entry = table.entries[key_];
    if (entry == nullptr) entry = new Entry;
    ++entry->users;
    entry_ = entry;
  }
  entry_->file_mutex.lock();
}

FileLock::~FileLock() {
  entry_->file_mutex.unlock();
  LockTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (--entry_->users == 0) {
    table.entries.erase(key_);
    delete entry_;
  }
}

}  // namespace pellorin
