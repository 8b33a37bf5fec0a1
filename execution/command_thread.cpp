// Command threads: the start with its retries and traces, the thread
// procedure with its mapping of exceptions to framework codes, the
// ThreadRegistry, and the end of running commands at unload.
#include "execution/command_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <vector>

#include "execution/call_context.h"
#include "execution/delivery_gate.h"
#include "execution/dispatch.h"
#include "execution/host_messaging.h"
#include "execution/owned_thread.h"
#include "foundation/keyed_table.h"
#include "platform/com_error.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace pellorin {

// A started command thread is an OwnedThread as an unload sees it, from its
// start until it has left the library's code. The thread only ever marks
// that it leaves; the handle is closed by whoever finds the thread ended.

namespace {

using Registry = KeyedTable<std::uint32_t, platform::Handle>;

// How long an unload gives running commands to unwind by themselves (their
// file work fails at its next block and nothing they deliver gets through;
// this usually takes milliseconds).
constexpr std::uint32_t kUnwindMs = 5000;
// Then how long it waits for a command that has not unwound to be at a
// point where it may be terminated (in our own code, holding no lock of the
// system or the runtime), before it is terminated wherever it stands; and,
// where threads cannot be ended from outside, for it to return.
constexpr std::uint32_t kCutOffMs = 5000;
// Before that, a wait for a delivery such a command may be in the middle
// of: it may hold the message queue's lock.
constexpr std::uint32_t kDrainMs = 1000;
// How long a terminated thread gets to be seen ended.
constexpr std::uint32_t kEndMs = 100;

// The threads started and not yet found ended, for the unload and for
// closing their handles. Only the dispatching threads and the unload use
// it, never a command thread.
struct LiveThreads {
  platform::Mutex lock{platform::MutexKind::kLight};
  std::vector<OwnedThread*> threads;
};

std::atomic<Registry*> g_registry{nullptr};
std::atomic<bool> g_registry_stopped{false};
LiveThreads* g_live = nullptr;
// Only the trace texts read them.
std::atomic<std::int32_t> g_punt_count{0};
std::atomic<std::int32_t> g_thread_failure_count{0};

// Removes id; true when this call removed it. A thread that outlived an
// unload (only where threads cannot be ended from outside) finds the
// registry gone and releases nothing that its caller might still hold.
bool RegistryRemove(std::uint32_t id) {
  Registry* registry = g_registry.load();
  if (registry == nullptr) return !g_registry_stopped.load();
  TableLock<Registry> lock(*registry);
  return registry->Remove(id);
}

// Cleanup of a record: out of the registry, the context destroyed, the
// synchronous caller released. The thread handle stays with its OwnedThread.
void CleanUp(CommandThread* record) {
  const bool owner =
      record->thread == nullptr || RegistryRemove(record->thread_id);
  delete record->context;
  record->context = nullptr;
  // The context, and with it every way of delivering, is gone before the
  // synchronous caller wakes.
  if (owner && record->semaphore != nullptr) {
    platform::ReleaseSemaphore(record->semaphore, 1);
  }
  delete record;
}

// Set when memory ran out in this thread's handler, so that its -1 line
// can say so.
thread_local bool t_out_of_memory = false;

void RunHandler(void* arg) {
  auto* record = static_cast<CommandThread*>(arg);
  try {
    record->context->PostReturnCode(
        record->handler(record->instance, *record->context));
  } catch (const std::bad_alloc&) {
    t_out_of_memory = true;
    throw;
  }
}

struct FrameworkCode {
  CallContext* context;
  std::int32_t code;
};

void DeliverFrameworkCode(void* arg) {
  auto* f = static_cast<FrameworkCode*>(arg);
  f->context->PostReturnCode(f->code);
}

// The line of -1 and -4: the command, and what left its handler.
void TraceFrameworkCode(void* arg) {
  auto* f = static_cast<FrameworkCode*>(arg);
  PluginString line = f->context->Data().command_name;
  line.Append(f->code == ERR_COM_EXCEPTION
                  ? ": the command raised a COM exception"
              : t_out_of_memory ? ": the command ran out of memory"
                                : ": the command raised an unknown exception");
  TraceText(line, PluginString());
}

std::uint32_t CommandThreadProc(void* arg) {
  auto* record = static_cast<CommandThread*>(arg);
  if (record == nullptr) return 0;
  OwnedThread* const live = record->live;
  // Without a thread registry (a framework used without its start-up list)
  // nobody else closes the handle.
  const platform::Handle own_handle =
      live == nullptr ? record->thread : nullptr;
  if (record->entered != nullptr) {
    platform::ReleaseSemaphore(record->entered, 1);
  }
  const bool com = platform::CoInitialize();
  const int outcome = platform::RunGuarded(RunHandler, record);
  if (outcome != 0) {
    // Values delivered before the exception stay delivered; the framework
    // code takes the place of the return code.
    FrameworkCode f{record->context,
                    outcome == 1 ? ERR_COM_EXCEPTION : ERR_UNKNOWN_EXCEPTION};
    platform::RunGuarded(TraceFrameworkCode, &f);
    platform::RunGuarded(DeliverFrameworkCode, &f);
  }
  CleanUp(record);
  if (com) platform::CoUninitialize();
  if (own_handle != nullptr) platform::CloseHandle(own_handle);
  // The last step in the library's code: the thread holds nothing now and
  // only returns.
  if (live != nullptr) live->Leave();
  return 0;
}

// Closes the handles of threads that have ended; under the list's lock.
void ReapEndedThreads(std::vector<OwnedThread*>& threads) {
  std::size_t kept = 0;
  for (OwnedThread* t : threads) {
    if (t->LeftAndEnded()) {
      t->Close();
      delete t;
    } else {
      threads[kept++] = t;
    }
  }
  threads.resize(kept);
}

void TracePunt(std::uint32_t error) {
  const std::int32_t punt = g_punt_count.fetch_add(1) + 1;
  Trace(u"Punting.  #%d,  Error 0x%08x", punt, error);
}

}  // namespace

int StartCommandThread(CommandThread* record) {
  auto* owned = new OwnedThread;
  const int punts = owned->Create(CommandThreadProc, record, TracePunt);
  if (punts > 0) {
    platform::Sleep(OwnedThread::kStartRetryMs);
    Trace(u"*********************  Punted %d times", punts);
  }
  record->thread = owned->Handle();
  record->thread_id = owned->Id();
  if (record->thread != nullptr) {
    const platform::Handle thread = record->thread;
    // An asynchronous call's start waits until the thread has entered (see
    // StartThread), since the host may free the library as soon as Dispatch
    // returns; a synchronous caller waits for the whole command anyway. (A
    // system out of handles takes the small risk of no wait.)
    const platform::Handle entered =
        record->semaphore == nullptr ? platform::NewSemaphore(0, 1) : nullptr;
    record->entered = entered;
    if (LiveThreads* live = g_live) {
      record->live = owned;
      platform::MutexLock hold(live->lock);
      ReapEndedThreads(live->threads);
      live->threads.push_back(record->live);
    } else {
      // Nobody ends this thread at an unload; it closes its own handle.
      delete owned;
    }
    // Registered before it can run, so it never tries to remove itself first.
    if (Registry* registry = g_registry.load()) {
      TableLock<Registry> lock(*registry);
      registry->Store(record->thread_id, thread);
    }
    // Takes entered over. (Not through owned, which an unload's reaping
    // may have freed by the time the thread has run.)
    platform::StartThread(thread, entered);
    return 1;
  }
  delete owned;
  const std::int32_t failure = g_thread_failure_count.fetch_add(1) + 1;
  Trace(u"Problem creating a thread!  Failure #%d", failure);
  record->context->PostReturnCode(ERR_RESOURCE);
  CleanUp(record);
  return 0;
}

void StartThreadRegistry() {
  if (g_registry.load() != nullptr) return;
  g_live = new LiveThreads;
  g_registry.store(new Registry);
  g_registry_stopped.store(false);  // a module attached again starts afresh
}

void StopThreadRegistry() {
  if (g_registry_stopped.exchange(true)) return;
  Registry* registry = g_registry.exchange(nullptr);
  delete registry;  // its teardown waits for the lock
  // Empty by now, unless threads could not be ended: those keep theirs.
  delete g_live;
  g_live = nullptr;
}

std::int32_t PendingCommandCount() {
  Registry* registry = g_registry.load();
  if (registry == nullptr) return 0;
  TableLock<Registry> lock(*registry);
  return registry->Count();
}

void TerminateCommandThreads() {
  LiveThreads* live = g_live;
  if (live == nullptr) return;
  std::vector<OwnedThread*> threads;
  {
    platform::MutexLock hold(live->lock);
    threads.swap(live->threads);
  }
  const auto unwound =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kUnwindMs);
  bool stragglers = false;
  for (OwnedThread* t : threads) {
    stragglers = !t->AwaitLeaving(unwound) || stragglers;
  }
  // No thread is ended while it is in the middle of a delivery, if that can
  // be helped: it may hold a queue's lock.
  if (stragglers) DrainDeliveries(kDrainMs);
  const auto cut_off =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCutOffMs);
  for (OwnedThread* t : threads) {
    bool gone;
    for (;;) {
      if (t->Leaving()) {
        gone = t->EndLeft(MsLeft(cut_off));
        break;
      }
      const bool ended = t->TerminateInLibraryCode();
      if (ended || MsLeft(cut_off) == 0) {
        // As an unload always ended commands: where it stands, if it never
        // came to a better point in time. A thread that cannot be ended
        // from outside runs on, cut off from delivering; the library must
        // not go away under it, so wait for it.
        const std::uint32_t end_ms = std::max(MsLeft(cut_off), kEndMs);
        gone = ended ? t->AwaitEnd(end_ms) : t->TerminateAndWait(end_ms);
        break;
      }
      platform::Sleep(1);
    }
    if (gone) {
      t->Close();
      delete t;
    }
    // Otherwise the thread still uses its OwnedThread: both are left to it.
  }
  // A terminated thread never reached its cleanup: its entry goes now, as
  // an unload takes the entries out one by one.
  if (Registry* registry = g_registry.load()) {
    for (;;) {
      TableLock<Registry> lock(*registry);
      if (registry->Count() == 0) break;
      Registry::Position pos = registry->StartPosition();
      Registry::Entry* entry = registry->GetNext(&pos);
      if (entry == nullptr) break;
      registry->Remove(entry->key);
    }
  }
}

}  // namespace pellorin
