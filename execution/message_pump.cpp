// The MessagePump: one queue of host messages and the sender thread that
// sends them one by one, in queue order, so that no producer ever waits for a
// receiving window.
#include "execution/message_pump.h"

#include <atomic>
#include <cstdint>

#include "execution/host_messaging.h"
#include "platform/com_error.h"
#include "platform/thread.h"

namespace pellorin {

namespace {

constexpr int kStartAttempts = 10;
constexpr std::uint32_t kStartRetryMs = 10;
constexpr long kMaxWork = 2147483647;
// How long shutdown waits for the sender to let go of the pump. A receiving
// window that does not answer must not hang the host's unloading for good.
constexpr std::uint32_t kSenderStopMs = 3000;
// After the sender has let go, a short grace for it to leave our code.
constexpr std::uint32_t kSenderExitMs = 100;

struct MessagePump {
  std::atomic<std::int32_t> running{0};
  platform::Handle work_semaphore = nullptr;
  platform::Handle stop_semaphore = nullptr;
  // Released by the sender as its last touch of the pump, so that shutdown
  // never has to wait on the sender's thread handle (whose end needs the
  // loader lock that process detach holds on Windows).
  platform::Handle done_semaphore = nullptr;
  LockedQueue* queue = nullptr;
  platform::Handle thread = nullptr;
  std::uint32_t thread_id = 0;
  bool started = false;
  bool stopped = false;
};

MessagePump g_pump;

void SendOne(void* arg) { SendHostMessage(*static_cast<HostMessage*>(arg)); }

std::uint32_t SenderProc(void* arg) {
  MessagePump& pump = *static_cast<MessagePump*>(arg);
  std::uint32_t exit_code = 1;
  for (;;) {
    const platform::Handle handles[2] = {pump.stop_semaphore,
                                         pump.work_semaphore};
    const std::uint32_t r = platform::WaitForMultipleObjects(
        2, handles, false, platform::kInfinite);
    // The stop signal, and a failed wait too: either way this thread is done.
    if (r != platform::kWaitObject0 + 1) break;
    HostMessage* m = pump.queue->IsEmpty() ? nullptr : pump.queue->RemoveHead();
    if (m == nullptr) continue;
    const int fault = platform::RunGuarded(SendOne, m);
    delete m;
    if (fault != 0) {
      // A fault while sending ends the sender in an orderly way; what is
      // queued afterwards waits for the flush at shutdown.
      exit_code = 0;
      break;
    }
  }
  platform::ReleaseSemaphore(pump.done_semaphore, 1);
  return exit_code;
}

void CloseIfOpen(platform::Handle* h) {
  if (*h != nullptr) {
    platform::CloseHandle(*h);
    *h = nullptr;
  }
}

}  // namespace

void StartMessagePump() {
  MessagePump& pump = g_pump;
  if (pump.started && !pump.stopped) return;
  // A module attached again in the same process starts afresh; what a
  // sender that did not answer in time still holds is left to it.
  pump.started = true;
  pump.stopped = false;
  pump.thread = nullptr;
  pump.queue = new LockedQueue(0);
  pump.work_semaphore = platform::NewSemaphore(0, kMaxWork);
  pump.stop_semaphore = platform::NewSemaphore(0, 1);
  pump.done_semaphore = platform::NewSemaphore(0, 1);
  if (pump.work_semaphore != nullptr && pump.stop_semaphore != nullptr &&
      pump.done_semaphore != nullptr) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
      pump.thread =
          platform::CreateSuspendedThread(SenderProc, &pump, &pump.thread_id);
      if (pump.thread != nullptr) break;
      platform::Sleep(kStartRetryMs);
    }
  }
  if (pump.thread != nullptr) {
    platform::SetTimeCriticalPriority(pump.thread);
    pump.running.store(1);
    platform::ResumeThread(pump.thread);
    return;
  }
  // No sender: every later post is dropped, and shutdown has nothing to send.
  CloseIfOpen(&pump.stop_semaphore);
  CloseIfOpen(&pump.work_semaphore);
  CloseIfOpen(&pump.done_semaphore);
}

void StopMessagePump() {
  MessagePump& pump = g_pump;
  if (!pump.started || pump.stopped) return;
  pump.stopped = true;
  pump.running.store(0);

  bool sender_gone = true;
  if (pump.thread != nullptr) {
    platform::ReleaseSemaphore(pump.stop_semaphore, 1);
    // The detaching thread may own the receiving window that the sender is
    // sending to at this moment, so it keeps accepting sent messages.
    sender_gone =
        platform::WaitAcceptingSentMessages(
            pump.done_semaphore, kSenderStopMs) == platform::kWaitObject0;
    if (sender_gone) {
      // Bounded on purpose: under the loader lock the thread cannot end
      // before detach has finished.
      platform::WaitForSingleObject(pump.thread, kSenderExitMs);
    }
  }
  if (sender_gone) {
    CloseIfOpen(&pump.thread);
    CloseIfOpen(&pump.stop_semaphore);
    CloseIfOpen(&pump.work_semaphore);
    CloseIfOpen(&pump.done_semaphore);
  }
  // The flush: every message still queued goes out from this thread. Taking
  // messages one at a time under the lock stays correct even if a sender
  // that did not answer in time is still holding one.
  while (HostMessage* m = pump.queue->RemoveHead()) {
    platform::RunGuarded(SendOne, m);
    delete m;
  }
  if (sender_gone) {
    delete pump.queue;
    pump.queue = nullptr;
  }
  // Otherwise the queue and the handles are left to the sender that still
  // uses them.
}

std::int32_t PendingMessageCount() {
  LockedQueue* queue = g_pump.queue;
  return queue == nullptr ? 0 : queue->Count();
}

void EnqueueForSending(HostMessage* m) {
  MessagePump& pump = g_pump;
  if (pump.running.load() == 0) {
    delete m;
    return;
  }
  pump.queue->Lock();
  pump.queue->AddTail(m);
  pump.queue->Unlock();
  platform::ReleaseSemaphore(pump.work_semaphore, 1);
}

}  // namespace pellorin
