#include "execution/locked_queue.h"

#include "execution/host_messaging.h"

namespace pellorin {

LockedQueue::LockedQueue(std::int32_t mode, platform::MutexKind lock_kind)
    : lock_(lock_kind), mode_(mode) {}

LockedQueue::~LockedQueue() {
  // The flush: whatever is still queued reaches its window, one message at
  // a time and never under the lock.
  while (HostMessage* m = RemoveHead()) {
    SendHostMessage(*m);
    delete m;
  }
  // Lets an operation still running on another thread finish first. The
  // queue owns its messages, so one added after the flush is freed too.
  platform::MutexLock hold(lock_);
  while (HostMessage* m = static_cast<HostMessage*>(list_.RemoveHead())) {
    delete m;
  }
}

int LockedQueue::IsEmpty() {
  platform::MutexLock hold(lock_);
  return list_.IsEmpty();
}

HostMessage* LockedQueue::RemoveHead() {
  platform::MutexLock hold(lock_);
  return static_cast<HostMessage*>(list_.RemoveHead());
}

std::int32_t LockedQueue::Count() {
  platform::MutexLock hold(lock_);
  return list_.Count();
}

}  // namespace pellorin
