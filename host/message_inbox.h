// The messages that reached the host window, waiting for the main thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace host {

class MessageInbox {
 public:
  void Push(const std::u16string& text);
  void Clear();
  // The oldest message, waiting until `deadline`; false when none came.
  bool Pop(std::chrono::steady_clock::time_point deadline,
           std::u16string* text);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::u16string> messages_;
};

}  // namespace host
