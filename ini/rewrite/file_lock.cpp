#include "ini/rewrite/file_lock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "execution/delivery_gate.h"

namespace pellorin {

// The in-process part of a key's lock: a flag guarded by the table's mutex,
// waited for on a condition (which, unlike a timed mutex, every sanitizer
// follows).
struct FileLock::Entry {
  bool held = false;
  int users = 0;  // holders and waiters; the entry goes when none is left
};

namespace {

// One condition for every key: a release wakes every waiter, and each looks
// at its own entry again. Writers of one process seldom wait at all, and a
// condition per entry would cost kernel objects for every rewrite (under
// Wine, calls into its server).
struct LockTable {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_map<std::u16string, FileLock::Entry*> entries;
};

// Freed at unload only when no lock is held or awaited: a command thread
// cut off at unload may still hold one, and the table must outlive it. At
// process exit (this destructor may run before the library's detach, while
// commands still run) it is left alone.
class LockTableHolder {
 public:
  ~LockTableHolder() {
    if (!LibraryUnloaded()) return;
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

namespace {

const char kTooLong[] = "another writer held the file's lock for too long";

}  // namespace

FileLock::FileLock(const std::u16string& key, const platform::Unit* path,
                   std::uint32_t timeout_ms)
    : key_(key) {
  problem_ = kTooLong;
  LockTable& table = Table();
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> guard(table.mutex);
    Entry*& entry = table.entries[key_];
    if (entry == nullptr) entry = new Entry;
    ++entry->users;
    entry_ = entry;
    if (!table.released.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                 [this] { return !entry_->held; })) {
      return;
    }
    entry_->held = true;
  }
  // One deadline for every wait.
  auto left = [&]() -> std::uint32_t {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    return waited >= timeout_ms
               ? 0
               : timeout_ms - static_cast<std::uint32_t>(waited);
  };
  const char* private_problem = nullptr;
  const platform::WriterLock::Result own =
      writer_.Acquire(key_, left(), &private_problem);
  platform::LockBeside::Result beside = platform::LockBeside::Result::kNone;
  if (own != platform::WriterLock::Result::kTimedOut) {
    beside = beside_.LockWriter(path, left());
  }
  held_ = own != platform::WriterLock::Result::kTimedOut &&
          beside != platform::LockBeside::Result::kTimedOut &&
          (writer_.Held() || beside_.Held());
  if (!held_) {
    if (own == platform::WriterLock::Result::kUnusable &&
        beside == platform::LockBeside::Result::kNone) {
      problem_ = private_problem;
    }
    writer_.Release();
    beside_.Release();
    Let();
    return;
  }
  problem_ = nullptr;
  platform::PauseWhenLocked();
}

bool FileLock::StopReaders(std::uint32_t timeout_ms) {
  return !beside_.Held() || beside_.StopReaders(timeout_ms);
}

bool FileLock::StillHeld() const {
  return held_ && (!beside_.Held() || beside_.StillInPlace());
}

void FileLock::Let() {
  LockTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  entry_->held = false;
  table.released.notify_all();
}

FileLock::~FileLock() {
  if (held_) {
    beside_.Release();
    writer_.Release();
    Let();
  }
  LockTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (--entry_->users == 0) {
    table.entries.erase(key_);
    delete entry_;
  }
}

}  // namespace pellorin
