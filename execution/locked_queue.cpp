#include "execution/locked_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "execution/host_messaging.h"
#include "platform/com_error.h"

namespace pellorin {

namespace {

struct BoundedSend {
  HostMessage* message;
  std::uint32_t timeout_ms;
  platform::SendOutcome outcome;
};

void SendOneWithin(void* arg) {
  auto* send = static_cast<BoundedSend*>(arg);
  send->outcome = SendHostMessageWithin(*send->message, send->timeout_ms);
}

}  // namespace

bool SendGuardedWithin(HostMessage& m, std::uint32_t timeout_ms,
                       platform::SendOutcome* outcome) {
  BoundedSend send{&m, timeout_ms, platform::SendOutcome::kAnswered};
  const bool ran = platform::RunGuarded(SendOneWithin, &send) == 0;
  *outcome = send.outcome;
  return ran;
}

LockedQueue::LockedQueue(platform::MutexKind lock_kind) : lock_(lock_kind) {}

LockedQueue::~LockedQueue() {
  // Whatever is still queued reaches its window, within the flush's bounds
  // and never under the lock.
  Flush({}, kFlushAnswerMs);
  // Lets an operation still running on another thread finish first. The
  // queue owns its messages, so one added after the flush is freed too.
  platform::MutexLock hold(lock_);
  while (HostMessage* m = static_cast<HostMessage*>(list_.RemoveHead())) {
    delete m;
  }
}

void LockedQueue::Flush(std::vector<platform::Window> unanswered,
                        std::uint32_t answer_ms) {
  const auto start = std::chrono::steady_clock::now();
  while (HostMessage* m = RemoveHead()) {
    const auto spent = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start)
            .count());
    const bool skipped =
        spent >= kFlushMs || std::find(unanswered.begin(), unanswered.end(),
                                       m->window) != unanswered.end();
    if (!skipped) {
      platform::SendOutcome outcome;
      SendGuardedWithin(*m, std::min(answer_ms, kFlushMs - spent), &outcome);
      if (outcome == platform::SendOutcome::kNoAnswer) {
        // The window may read this message once it answers, long after the
        // unload: the message is left to it.
        unanswered.push_back(m->window);
        continue;
      }
    }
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
