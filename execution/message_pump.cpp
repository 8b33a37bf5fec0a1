// The MessagePump: one queue of host messages and the sender thread that
// sends them one by one, in queue order, so that no producer ever waits for a
// receiving window. There are two of them: one for the results to the host
// windows, and one for the trace lines, so that no result ever waits behind
// a trace line to a window that does not answer. Trace lines are sent with a
// bounded wait, and a trace window that did not answer gets no more lines
// until it answers again.
//
// The sender starts on the first call that needs it, on the host's calling
// thread, and not at load: a thread created while the library is being
// loaded cannot run before the load has finished, so an unload that followed
// at once could neither wait for it nor end it safely.
#include "execution/message_pump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "execution/host_messaging.h"
#include "execution/owned_thread.h"
#include "platform/com_error.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace pellorin {

namespace {

constexpr long kMaxWork = 2147483647;
// How long an unload waits for the sender to finish the message it is
// sending. A receiving window that does not answer in that time must not
// hang the host's unloading for good.
constexpr std::uint32_t kSenderStopMs = 3000;
// After the sender has let go of the pump, the few instructions until its
// last step.
constexpr std::uint32_t kSenderLeaveMs = 1000;
// An unload on the thread of a receiving window first handles the messages
// sent to it for this long; a sender still waiting for that thread after
// that waits for a reply only the unload's own caller could give.
constexpr std::uint32_t kOwnWindowCheckMs = 100;
constexpr std::uint32_t kOwnWindowRecheckMs = 20;
// How long a trace line waits for its window's answer (not at all for a
// window the system takes for hung), and how often a window that did not
// answer is tried again with a line.
constexpr std::uint32_t kTraceAnswerMs = 200;
constexpr std::uint32_t kTraceRetryMs = 1000;
// Trace windows that did not answer, kept track of at once; another one
// beyond them is tried with every line.
constexpr int kMaxSilentWindows = 8;

enum class SenderState { kNotStarted, kRunning, kFailed };

// A trace window that did not answer, and when it was last tried.
struct SilentWindow {
  platform::Window window = 0;
  std::chrono::steady_clock::time_point tried{};
};

struct MessagePump {
  // The trace lines' pump: bounded sends, silent windows skipped.
  bool traces = false;
  // Posts are queued from the start-up list until the unload begins, and
  // dropped when no sender could be started.
  std::atomic<std::int32_t> running{0};
  // Made with the sender, as are the two below: a library that never sends
  // spends no kernel objects on them.
  std::atomic<platform::Handle> work_semaphore{nullptr};
  platform::Handle stop_semaphore = nullptr;
  // Released by the sender as it lets go of the pump, so that an unload
  // never waits on the sender's thread handle (whose end needs the loader
  // lock that process detach holds on Windows).
  platform::Handle done_semaphore = nullptr;
  // Made for the sender's start, which takes it over.
  platform::Handle entered_semaphore = nullptr;
  LockedQueue* queue = nullptr;
  platform::Mutex* start_lock = nullptr;
  std::atomic<SenderState> sender{SenderState::kNotStarted};
  OwnedThread thread;
  // The message being sent and its window, and that the sender's last step
  // is done.
  std::atomic<HostMessage*> sending{nullptr};
  std::atomic<platform::Window> sending_window{0};
  // Trace windows that did not answer; only the sender, and the flush after
  // it, use them. A fixed array: the pump is built before any constructor
  // runs (the start-up list may run first).
  SilentWindow silent[kMaxSilentWindows];
  int silent_count = 0;
  // A message was queued since the start-up list ran.
  std::atomic<bool> queued{false};
  bool started = false;
  bool stopped = false;
};

MessagePump g_results;
MessagePump g_traces;

template <class Each>
void ForBothPumps(Each each) {
  each(g_results);
  each(g_traces);
}

void SendOne(void* arg) { SendHostMessage(*static_cast<HostMessage*>(arg)); }

SilentWindow* FindSilent(MessagePump& pump, platform::Window w) {
  for (int i = 0; i < pump.silent_count; ++i) {
    if (pump.silent[i].window == w) return &pump.silent[i];
  }
  return nullptr;
}

// Sends one trace line within its bound, unless its window did not answer
// lately: then the line is dropped, but for one try every kTraceRetryMs. A
// window that answers is no longer silent. False when the window may still
// read the message later (it must then stay where it is).
bool SendTraceLine(MessagePump& pump, HostMessage* m) {
  const auto now = std::chrono::steady_clock::now();
  SilentWindow* silent = FindSilent(pump, m->window);
  if (silent != nullptr &&
      now - silent->tried < std::chrono::milliseconds(kTraceRetryMs)) {
    return true;
  }
  platform::SendOutcome outcome;
  if (!SendGuardedWithin(*m, kTraceAnswerMs, &outcome)) return true;
  if (outcome == platform::SendOutcome::kNoAnswer) {
    if (silent != nullptr) {
      silent->tried = now;
    } else if (pump.silent_count < kMaxSilentWindows) {
      pump.silent[pump.silent_count++] = SilentWindow{m->window, now};
    }
    return false;
  }
  // Answered, or gone: either way no longer silent.
  if (silent != nullptr) *silent = pump.silent[--pump.silent_count];
  return true;
}

std::uint32_t SenderProc(void* arg) {
  MessagePump& pump = *static_cast<MessagePump*>(arg);
  platform::ReleaseSemaphore(pump.entered_semaphore, 1);
  std::uint32_t exit_code = 1;
  for (;;) {
    const platform::Handle handles[2] = {pump.stop_semaphore,
                                         pump.work_semaphore.load()};
    const std::uint32_t r = platform::WaitForMultipleObjects(
        2, handles, false, platform::kInfinite);
    // The stop signal, and a failed wait too: either way this thread is done.
    if (r != platform::kWaitObject0 + 1) break;
    HostMessage* m = pump.queue->IsEmpty() ? nullptr : pump.queue->RemoveHead();
    if (m == nullptr) continue;
    if (pump.traces) {
      // A line its window may still read is left to it.
      if (SendTraceLine(pump, m)) delete m;
      continue;
    }
    pump.sending_window.store(m->window);
    pump.sending.store(m);
    const int fault = platform::RunGuarded(SendOne, m);
    pump.sending.store(nullptr);
    pump.sending_window.store(0);
    delete m;
    if (fault != 0) {
      // A fault while sending ends the sender in an orderly way; what is
      // queued afterwards waits for the flush at unload.
      exit_code = 0;
      break;
    }
  }
  platform::ReleaseSemaphore(pump.done_semaphore, 1);
  // The last step in the library's code: from here the thread only returns.
  pump.thread.Leave();
  return exit_code;
}

void CloseIfOpen(platform::Handle* h) {
  if (*h != nullptr) {
    platform::CloseHandle(*h);
    *h = nullptr;
  }
}

// How an unload found the sender.
enum class SenderEnd {
  kLeft,        // it let go of the pump and can run no more of our code
  kTerminated,  // it sent to a window that did not answer and was ended
  kRunning,     // it could not be ended (only where threads cannot be)
};

// True when the sender waits for a reply that only the unloading thread
// could give: it sends to a window of this thread, which handles a message
// sent by another thread (the sender's own, as the messages sent to this
// thread meanwhile have been handled) and is not going to return from it
// before the unload has ended.
bool SenderWaitsForThisThread(const MessagePump& pump) {
  const platform::Window w = pump.sending_window.load();
  return w != 0 && platform::HandlingSentMessage() &&
         platform::WindowOfThisThread(w);
}

SenderEnd EndSender(MessagePump& pump, platform::Window* unanswered) {
  platform::ReleaseSemaphore(pump.stop_semaphore, 1);
  // The unloading thread may own the receiving window that the sender is
  // sending to at this moment, so it keeps accepting sent messages.
  std::uint32_t r = platform::WaitAcceptingSentMessages(pump.done_semaphore,
                                                        kOwnWindowCheckMs);
  // A sender waiting for this very thread's reply is ended at once, in its
  // send (as one that waits too long for any window is below): waiting for
  // it would only wait out the bound.
  bool waits_for_us = false;
  if (r != platform::kWaitObject0 && SenderWaitsForThisThread(pump)) {
    // Seen twice, a moment apart: a sender that had just been answered
    // would have let go of the pump meanwhile (it runs at time-critical
    // priority), and must never be ended in its last steps.
    r = platform::WaitAcceptingSentMessages(pump.done_semaphore,
                                            kOwnWindowRecheckMs);
    waits_for_us =
        r != platform::kWaitObject0 && SenderWaitsForThisThread(pump);
  }
  if (r != platform::kWaitObject0 && !waits_for_us) {
    r = platform::WaitAcceptingSentMessages(pump.done_semaphore,
                                            kSenderStopMs - kOwnWindowCheckMs);
  }
  if (r == platform::kWaitObject0) {
    if (pump.thread.AwaitLeaving(std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(kSenderLeaveMs)) &&
        pump.thread.EndLeft(kSenderLeaveMs)) {
      return SenderEnd::kLeft;
    }
  }
  // Still sending: a receiving window that does not answer, or this thread.
  // The sender waits inside the system's send and holds none of our locks;
  // it is ended there rather than left running in code that is about to go
  // away.
  if (!pump.thread.TerminateAndWait(kSenderLeaveMs)) {
    return SenderEnd::kRunning;
  }
  // The window may still read the message it was sent once it answers: the
  // message is left to it. A window of this thread can answer the flush (a
  // send to it is a call), so it is not silent.
  if (HostMessage* m = pump.sending.exchange(nullptr)) {
    if (!waits_for_us) *unanswered = m->window;
  }
  return SenderEnd::kTerminated;
}

void StartPump(MessagePump& pump, bool traces) {
  if (pump.started && !pump.stopped) return;
  pump.traces = traces;
  pump.silent_count = 0;
  // A module attached again in the same process starts afresh.
  pump.started = true;
  pump.stopped = false;
  pump.sender.store(SenderState::kNotStarted);
  pump.thread.Forget();
  pump.entered_semaphore = nullptr;
  pump.sending.store(nullptr);
  pump.sending_window.store(0);
  pump.queued.store(false);
  pump.work_semaphore.store(nullptr);
  pump.stop_semaphore = nullptr;
  pump.done_semaphore = nullptr;
  // A light lock: command threads take it only inside deliveries, and an
  // unload lets every delivery end before it would terminate one.
  pump.queue = new LockedQueue(platform::MutexKind::kLight);
  pump.start_lock = new platform::Mutex(platform::MutexKind::kLight);
  pump.running.store(1);
}

void StartSender(MessagePump& pump) {
  if (pump.sender.load() != SenderState::kNotStarted) return;
  platform::MutexLock hold(*pump.start_lock);
  if (pump.sender.load() != SenderState::kNotStarted) return;
  const platform::Handle work = platform::NewSemaphore(0, kMaxWork);
  pump.stop_semaphore = platform::NewSemaphore(0, 1);
  pump.done_semaphore = platform::NewSemaphore(0, 1);
  if (work != nullptr && pump.stop_semaphore != nullptr &&
      pump.done_semaphore != nullptr) {
    // No trace of the failed tries: a trace line would go to a sender.
    pump.thread.Create(SenderProc, &pump, nullptr);
  }
  if (pump.thread.Handle() == nullptr) {
    // No sender: every later post is dropped; what is queued already waits
    // for the flush at unload.
    pump.running.store(0);
    pump.sender.store(SenderState::kFailed);
    if (work != nullptr) platform::CloseHandle(work);
    CloseIfOpen(&pump.stop_semaphore);
    CloseIfOpen(&pump.done_semaphore);
    return;
  }
  // The messages queued so far count as work, and every later post adds
  // its own: each message wakes the sender once.
  pump.queue->Lock();
  const std::int32_t waiting = pump.queue->CountUnlocked();
  pump.work_semaphore.store(work);
  pump.queue->Unlock();
  if (waiting > 0) platform::ReleaseSemaphore(work, waiting);
  platform::SetTimeCriticalPriority(pump.thread.Handle());
  pump.sender.store(SenderState::kRunning);
  pump.entered_semaphore = platform::NewSemaphore(0, 1);
  // Returns once the sender runs its procedure: an unload never finds it
  // still in its start-up.
  pump.thread.Start(pump.entered_semaphore);
}

void StopPump(MessagePump& pump) {
  if (!pump.started || pump.stopped) return;
  pump.stopped = true;
  pump.running.store(0);
  platform::Window unanswered = 0;
  SenderEnd end = SenderEnd::kLeft;
  if (pump.sender.load() == SenderState::kRunning) {
    end = EndSender(pump, &unanswered);
  }
  // The flush: every message still queued goes out from this thread, except
  // to a window that left the sender without an answer for seconds.
  // Nor does a trace window that is silent.
  std::vector<platform::Window> silent;
  if (end == SenderEnd::kTerminated) silent.push_back(unanswered);
  if (end != SenderEnd::kRunning) {
    for (int i = 0; i < pump.silent_count; ++i) {
      silent.push_back(pump.silent[i].window);
    }
  }
  pump.queue->Flush(std::move(silent), pump.traces
                                           ? kTraceAnswerMs
                                           : LockedQueue::kFlushAnswerMs);
  // A sender that could not be ended keeps the queue and the handles.
  if (end == SenderEnd::kRunning) return;
  pump.thread.Close();
  CloseIfOpen(&pump.stop_semaphore);
  if (const platform::Handle work = pump.work_semaphore.exchange(nullptr)) {
    platform::CloseHandle(work);
  }
  CloseIfOpen(&pump.done_semaphore);
  delete pump.queue;
  pump.queue = nullptr;
  delete pump.start_lock;
  pump.start_lock = nullptr;
}

std::int32_t PendingCount(const MessagePump& pump) {
  LockedQueue* queue = pump.queue;
  return queue == nullptr ? 0 : queue->Count();
}

}  // namespace

void StartMessagePump() {
  StartPump(g_results, false);
  StartPump(g_traces, true);
}

void StartMessageSender() { ForBothPumps(StartSender); }

void StartMessageSenderIfQueued() {
  ForBothPumps([](MessagePump& pump) {
    if (pump.queued.load()) StartSender(pump);
  });
}

void StopMessagePump() { ForBothPumps(StopPump); }

void AbandonMessagePump() {
  ForBothPumps([](MessagePump& pump) {
    if (!pump.started || pump.stopped) return;
    pump.stopped = true;
    pump.running.store(0);
    // The receiving windows' threads are gone or going, and a thread that
    // died may hold the queue's lock: nothing is sent, waited for or freed.
  });
}

std::int32_t PendingMessageCount() {
  return PendingCount(g_results) + PendingCount(g_traces);
}

void EnqueueForSending(HostMessage* m, bool trace) {
  MessagePump& pump = trace ? g_traces : g_results;
  if (pump.running.load() == 0) {
    delete m;
    return;
  }
  // Read under the queue's lock: a message queued before the sender
  // existed was counted when it started.
  pump.queue->Lock();
  pump.queue->AddTail(m);
  const platform::Handle work = pump.work_semaphore.load();
  pump.queue->Unlock();
  pump.queued.store(true);
  if (work != nullptr) platform::ReleaseSemaphore(work, 1);
}

}  // namespace pellorin
