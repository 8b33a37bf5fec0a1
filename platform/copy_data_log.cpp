/*
 * Keeps the messages a test window received under one mutex, so that test threads can wait for
 * them while the window's thread records them. Record reads the busy time under the lock and
 * sleeps without holding it, so that readers and SetBusy are not blocked meanwhile; then it copies
 * the payload as whole UTF-16 units, appends the record and wakes every waiter. WaitFor returns
 * false when the count is not reached before the timeout.
 */
#include "platform/copy_data_log.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

void CopyDataLog::Record(std::uintptr_t data_word, const void* data,
                         std::uint32_t bytes) {
  std::uint32_t busy;
  {
    std::lock_guard<std::mutex> hold(lock_);
    busy = busy_ms_;
  }
  if (busy != 0) std::this_thread::sleep_for(std::chrono::milliseconds(busy));
  CopyDataRecord record;
  record.data_word = data_word;
  record.bytes = bytes;
  // An odd trailing byte is dropped: 5 bytes give 2 units, while bytes still records 5.
  record.text.resize(bytes / sizeof(Unit));
  if (data != nullptr && !record.text.empty()) {
    std::memcpy(&record.text[0], data, record.text.size() * sizeof(Unit));
  }
  std::lock_guard<std::mutex> hold(lock_);
  messages_.push_back(std::move(record));
  arrived_.notify_all();
}

void CopyDataLog::SetBusy(std::uint32_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  busy_ms_ = ms;
}

bool CopyDataLog::WaitFor(std::size_t n, std::uint32_t timeout_ms) const {
  std::unique_lock<std::mutex> hold(lock_);
  return arrived_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                           [&] { return messages_.size() >= n; });
}

std::size_t CopyDataLog::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_.size();
}

std::vector<CopyDataRecord> CopyDataLog::Messages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

void CopyDataLog::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  messages_.clear();
}

}  // namespace platform
