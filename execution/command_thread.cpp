// Command threads: the start with its retries and traces, the thread
// procedure with its mapping of exceptions to framework codes, the
// ThreadRegistry, and the end of running commands at unload.
#include "execution/command_thread.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "execution/call_context.h"
#include "execution/delivery_gate.h"
#include "execution/dispatch.h"
#include "execution/host_messaging.h"
#include "foundation/keyed_table.h"
#include "platform/com_error.h"
#include "platform/thread.h"

namespace pellorin {

namespace {

using Registry = KeyedTable<std::uint32_t, platform::Handle>;

constexpr int kStartAttempts = 10;
constexpr std::uint32_t kStartRetryMs = 10;
constexpr std::uint32_t kTerminatedExitCode = 0xFFFFFFFFu;
// Bounds of the waits at unload, so that a command that does not end cannot
// hang the host's exit.
constexpr std::uint32_t kDrainMs = 2000;
constexpr std::uint32_t kCutOffMs = 5000;
constexpr std::uint32_t kFinishingMs = 2000;
// After the last finishing thread has counted itself out, a short grace for
// it to leave our code before the library may go away.
constexpr std::uint32_t kLeaveMs = 5;

std::atomic<Registry*> g_registry{nullptr};
std::atomic<bool> g_registry_stopped{false};
// Only the trace texts read them.
std::atomic<std::int32_t> g_punt_count{0};
std::atomic<std::int32_t> g_thread_failure_count{0};
// Threads that removed themselves from the registry and have not yet left
// the thread procedure; unloading waits for them.
std::atomic<std::int32_t> g_finishing{0};

// Removes id; true when this call removed it. Whoever removes a thread's
// entry owns its handle: the thread itself, or the unload hook.
bool RegistryRemove(std::uint32_t id) {
  Registry* registry = g_registry.load();
  // Without a registry no one else can own the thread, unless unloading
  // has already taken the registry away.
  if (registry == nullptr) return !g_registry_stopped.load();
  TableLock<Registry> lock(*registry);
  return registry->Remove(id);
}

// Cleanup of a record. Returns whether the caller still owned the thread
// (always true when no thread was made); a thread cut off at unload releases
// nothing that the unload hook or the caller might still hold.
bool CleanUp(CommandThread* record) {
  bool owner = true;
  if (record->thread != nullptr) {
    g_finishing.fetch_add(1);
    owner = RegistryRemove(record->thread_id);
    if (!owner) g_finishing.fetch_sub(1);
  }
  delete record->context;
  record->context = nullptr;
  if (owner) {
    // The context, and with it every way of delivering, is gone before the
    // synchronous caller wakes.
    if (record->semaphore != nullptr) {
      platform::ReleaseSemaphore(record->semaphore, 1);
    }
    if (record->thread != nullptr) platform::CloseHandle(record->thread);
  }
  delete record;
  return owner;
}

void RunHandler(void* arg) {
  auto* record = static_cast<CommandThread*>(arg);
  record->context->PostReturnCode(
      record->handler(record->instance, *record->context));
}

struct FrameworkCode {
  CallContext* context;
  std::int32_t code;
};

void DeliverFrameworkCode(void* arg) {
  auto* f = static_cast<FrameworkCode*>(arg);
  f->context->PostReturnCode(f->code);
}

std::uint32_t CommandThreadProc(void* arg) {
  auto* record = static_cast<CommandThread*>(arg);
  if (record == nullptr) return 0;
  platform::CoInitialize();
  const int outcome = platform::RunGuarded(RunHandler, record);
  if (outcome != 0) {
    // Values delivered before the exception stay delivered; the framework
    // code takes the place of the return code.
    FrameworkCode f{record->context,
                    outcome == 1 ? ERR_COM_EXCEPTION : ERR_UNKNOWN_EXCEPTION};
    platform::RunGuarded(DeliverFrameworkCode, &f);
  }
  const bool owner = CleanUp(record);
  platform::CoUninitialize();
  if (owner) g_finishing.fetch_sub(1);
  return 0;
}

void WaitForFinishingThreads() {
  if (g_finishing.load() == 0) return;
  for (std::uint32_t waited = 0;
       g_finishing.load() != 0 && waited < kFinishingMs; ++waited) {
    platform::Sleep(1);
  }
  platform::Sleep(kLeaveMs);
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
    // Registered before it can run, so it never tries to remove itself first.
    const platform::Handle thread = record->thread;
    if (Registry* registry = g_registry.load()) {
      TableLock<Registry> lock(*registry);
      registry->Store(record->thread_id, thread);
    }
    platform::ResumeThread(thread);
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
  g_registry.store(new Registry);
  g_registry_stopped.store(false);  // a module attached again starts afresh
}

void StopThreadRegistry() {
  if (g_registry_stopped.exchange(true)) return;
  Registry* registry = g_registry.exchange(nullptr);
  delete registry;  // its teardown waits for the lock
}

std::int32_t PendingCommandCount() {
  Registry* registry = g_registry.load();
  if (registry == nullptr) return 0;
  TableLock<Registry> lock(*registry);
  return registry->Count();
}

void TerminateCommandThreads() {
  // The detaching flag is set: first let deliveries already under way end,
  // so that no thread is ended while it holds a queue's lock.
  DrainDeliveries(kDrainMs);
  std::vector<platform::Handle> cut_off;
  for (Registry* registry = g_registry.load(); registry != nullptr;) {
    platform::Handle thread = nullptr;
    {
      TableLock<Registry> lock(*registry);
      if (registry->Count() == 0) break;
      Registry::Position pos = registry->StartPosition();
      Registry::Entry* entry = registry->GetNext(&pos);
      if (entry == nullptr) break;
      thread = entry->value;
      registry->Remove(entry->key);
    }
    platform::TerminateThread(thread, kTerminatedExitCode);
    cut_off.push_back(thread);
  }
  // A terminated thread is signalled at once. Where threads cannot be ended
  // from outside, a cut-off command runs on without delivering anything; the
  // library must not go away under it, so wait (bounded) for it to return.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCutOffMs);
  for (platform::Handle thread : cut_off) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const std::uint32_t ms =
        left.count() > 0 ? static_cast<std::uint32_t>(left.count()) : 0;
    // One that is still running keeps its handle.
    if (platform::WaitForSingleObject(thread, ms) == platform::kWaitObject0) {
      platform::CloseHandle(thread);
    }
  }
  WaitForFinishingThreads();
}

}  // namespace pellorin
