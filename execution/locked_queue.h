// LockedQueue: the queue of host messages of a sender, a PointerList of
// HostMessage pointers with a mutex. It owns its messages. Its flush sends
// what is still queued from the calling thread within bounds; its teardown
// flushes too, then waits for the lock.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/pointer_list.h"
#include "platform/mutex.h"
#include "platform/window.h"

namespace pellorin {

struct HostMessage;

class LockedQueue {
 public:
  // How long a flush waits for one window's answer, and for all of them
  // together. The flush at unload runs inside the system's unload, under
  // its loader lock, and a window's thread may need that lock to answer (to
  // load a resource while it paints, to start a thread or load a library):
  // it could never answer, and a send without a bound would hang the host
  // for good.
  static constexpr std::uint32_t kFlushAnswerMs = 1000;
  static constexpr std::uint32_t kFlushMs = 3000;

  explicit LockedQueue(
      platform::MutexKind lock_kind = platform::MutexKind::kRecoverable);
  ~LockedQueue();  // flushes within kFlushAnswerMs and kFlushMs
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

  // Sends what is queued from this thread, in queue order, each message to
  // its window within answer_ms (and within kFlushMs for all). A window that
  // does not answer in time gets nothing more, and neither does one of
  // unanswered, nor any window once the time is spent: their messages are
  // dropped, except the one a window did not answer, which it may still read
  // later and which is left to it. Taking messages one at a time under the
  // lock stays correct while another thread still holds one.
  void Flush(std::vector<platform::Window> unanswered, std::uint32_t answer_ms);

 private:
  PointerList list_;
  platform::Mutex lock_;
};

// Sends one message to its window as a WM_COPYDATA (defined with the host
// messaging).
void SendHostMessage(const HostMessage& m);
// The same, waiting at most timeout_ms for the window's answer. On kNoAnswer
// the window may still read the message later: it must never be freed.
platform::SendOutcome SendHostMessageWithin(const HostMessage& m,
                                            std::uint32_t timeout_ms);
// SendHostMessageWithin behind the fault guard: false when the send faulted
// (*outcome is then kAnswered).
bool SendGuardedWithin(HostMessage& m, std::uint32_t timeout_ms,
                       platform::SendOutcome* outcome);

}  // namespace pellorin
