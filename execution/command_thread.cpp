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
#include "foundation/keyed_table.h"
#include "platform/com_error.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace pellorin {

// A started command thread as an unload sees it, from its start until it
// has left the library's code. The thread only ever sets leaving; the
// handle is closed by whoever finds the thread ended.
struct LiveThread {
  explicit LiveThread(platform::Handle h) : handle(h) {}
  platform::Handle handle;
  std::atomic<bool> leaving{false};
};

namespace {

using Registry = KeyedTable<std::uint32_t, platform::Handle>;

constexpr int kStartAttempts = 10;
constexpr std::uint32_t kStartRetryMs = 10;
constexpr std::uint32_t kTerminatedExitCode = 0xFFFFFFFFu;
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
  std::vector<LiveThread*> threads;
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
// synchronous caller released. The thread handle stays with its LiveThread.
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
  LiveThread* const live = record->live;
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
  if (live != nullptr) live->leaving.store(true);
  return 0;
}

// Closes the handles of threads that have ended; under the list's lock.
void ReapEndedThreads(std::vector<LiveThread*>& threads) {
  std::size_t kept = 0;
  for (LiveThread* t : threads) {
    if (t->leaving.load() &&
        platform::WaitForSingleObject(t->handle, 0) == platform::kWaitObject0) {
      platform::CloseHandle(t->handle);
      delete t;
    } else {
      threads[kept++] = t;
    }
  }
  threads.resize(kept);
}

std::uint32_t MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<std::uint32_t>(left.count()) : 0;
}

}  // namespace

int StartCommandThread(CommandThread* record) {
  int attempts_left = kStartAttempts;
  for (;;) {
    record->thread = platform::CreateSuspendedThread(CommandThreadProc, record,
                                                     &record->thread_id);
    if (record->thread != nullptr) break;
    const std::int32_t punt = g_punt_count.fetch_add(1) + 1;
    const std::uint32_t error = platform::LastError();
    Trace(u"Punting.  #%d,  Error 0x%08x", punt, error);
    --attempts_left;
    platform::Sleep(kStartRetryMs);
    if (attempts_left == 0) break;
  }
  if (attempts_left < kStartAttempts) {
    platform::Sleep(kStartRetryMs);
    Trace(u"*********************  Punted %d times",
          kStartAttempts - attempts_left);
  }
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
      record->live = new LiveThread(thread);
      platform::MutexLock hold(live->lock);
      ReapEndedThreads(live->threads);
      live->threads.push_back(record->live);
    }
    // Registered before it can run, so it never tries to remove itself first.
    if (Registry* registry = g_registry.load()) {
      TableLock<Registry> lock(*registry);
      registry->Store(record->thread_id, thread);
    }
    platform::StartThread(thread, entered);  // takes entered over
    return 1;
  }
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
  std::vector<LiveThread*> threads;
  {
    platform::MutexLock hold(live->lock);
    threads.swap(live->threads);
  }
  const auto unwound =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kUnwindMs);
  bool stragglers = false;
  for (LiveThread* t : threads) {
    while (!t->leaving.load() && MsLeft(unwound) > 0) platform::Sleep(1);
    stragglers = stragglers || !t->leaving.load();
  }
  // No thread is ended while it is in the middle of a delivery, if that can
  // be helped: it may hold a queue's lock.
  if (stragglers) DrainDeliveries(kDrainMs);
  const auto cut_off =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCutOffMs);
  for (LiveThread* t : threads) {
    bool gone;
    for (;;) {
      if (t->leaving.load()) {
        gone = platform::EndLeavingThread(t->handle, MsLeft(cut_off));
        break;
      }
      const bool ended =
          platform::TerminateInLibraryCode(t->handle, kTerminatedExitCode);
      if (ended || MsLeft(cut_off) == 0) {
        // As an unload always ended commands: where it stands, if it never
        // came to a better point in time.
        if (!ended) platform::TerminateThread(t->handle, kTerminatedExitCode);
        // A thread that cannot be ended from outside runs on, cut off from
        // delivering; the library must not go away under it, so wait for
        // it.
        gone = platform::WaitForSingleObject(
                   t->handle, std::max(MsLeft(cut_off), kEndMs)) ==
               platform::kWaitObject0;
        break;
      }
      platform::Sleep(1);
    }
    if (gone) {
      platform::CloseHandle(t->handle);
      delete t;
    }
    // Otherwise the thread still uses its LiveThread: both are left to it.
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
