/*
 * A first-in, first-out queue shared between threads: a window callback pushes messages and the
 * main thread pops them, waiting up to a deadline. One mutex guards the deque, and a condition
 * variable wakes the threads waiting in Pop.
 */
#include "host/message_inbox.h"

namespace host {

void MessageInbox::Push(const std::u16string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
  }
  // The notify comes after the lock is released, so a woken waiter does not block on it straight
  // away.
  arrived_.notify_all();
}

void MessageInbox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

bool MessageInbox::Pop(std::chrono::steady_clock::time_point deadline,
                       std::u16string* text) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate form copes with spurious wake-ups and returns at once when a message is already
  // queued.
  if (!arrived_.wait_until(lock, deadline,
                           [this] { return !messages_.empty(); })) {
    return false;
  }
  *text = messages_.front();
  messages_.pop_front();
  return true;
}

}  // namespace host
