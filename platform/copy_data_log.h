// The record of the WM_COPYDATA messages a test window received, shared by
// the test windows of both targets. Not part of the plug-in.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/test_window.h"

namespace platform {

class CopyDataLog {
 public:
  // Records one message, after holding it for the busy time.
  void Record(std::uintptr_t data_word, const void* data, std::uint32_t bytes);

  void SetBusy(std::uint32_t ms);
  bool WaitFor(std::size_t n, std::uint32_t timeout_ms) const;
  std::size_t Count() const;
  std::vector<CopyDataRecord> Messages() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<CopyDataRecord> messages_;
  std::uint32_t busy_ms_ = 0;
};

}  // namespace platform
