// LockedQueue: a PointerList of HostMessage pointers with a mutex and a mode
// word (0: the queue of host messages; 1: a list collecting the results of a
// synchronous call). It owns its messages. Its teardown first sends every
// message still in it to its window (the flush), then waits for the lock.
#pragma once
#include <cstdint>

#include "foundation/pointer_list.h"
#include "platform/mutex.h"
#include "platform/window.h"

namespace pellorin {

struct HostMessage;

class LockedQueue {
 public:
  explicit LockedQueue(
      std::int32_t mode,
      platform::MutexKind lock_kind = platform::MutexKind::kRecoverable);
  ~LockedQueue();
  LockedQueue(const LockedQueue&) = delete;
  LockedQueue& operator=(const LockedQueue&) = delete;

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }
  // Callers hold the lock around these two.
  std::int32_t AddTail(HostMessage* m) { return list_.AddTail(m); }
  HostMessage* RemoveTail() {
    return static_cast<HostMessage*>(list_.RemoveTail());
  }
  std::int32_t CountUnlocked() const { return list_.Count(); }
  // These take the lock themselves.
  int IsEmpty();
  HostMessage* RemoveHead();
  std::int32_t Count();
  std::int32_t Mode() const { return mode_; }

 private:
  PointerList list_;
  platform::Mutex lock_;
  std::int32_t mode_;
};

// Sends one message to its window as a WM_COPYDATA (defined with the host
// messaging); the flush in ~LockedQueue uses it.
void SendHostMessage(const HostMessage& m);
// The same, waiting at most timeout_ms for the window's answer. On kNoAnswer
// the window may still read the message later: it must never be freed.
platform::SendOutcome SendHostMessageWithin(const HostMessage& m,
                                            std::uint32_t timeout_ms);

}  // namespace pellorin
