// Command threads: one OwnedThread per call (started with up to 10
// attempts), registered in the ThreadRegistry while they run.
#pragma once
#include <cstdint>

#include "platform/types.h"
#include "plugin/catalogue.h"

namespace pellorin {

class CallContext;
class OwnedThread;

struct CommandThread {
  CommandHandler handler;
  PluginInstance* instance;
  CallContext* context;               // owned
  platform::Handle semaphore;         // not owned; released once when done
  platform::Handle thread = nullptr;  // not owned: the thread's OwnedThread
  std::uint32_t thread_id = 0;
  // Released by the thread as its first step; StartThread closes it.
  platform::Handle entered = nullptr;
  OwnedThread* live = nullptr;  // not owned
};

// 1 when the thread runs; 0 when none could be created (-6 was delivered
// and the record destroyed).
int StartCommandThread(CommandThread* record);

void StartThreadRegistry();
void StopThreadRegistry();
std::int32_t PendingCommandCount();
// Ends every command thread at an unload (not at process exit): the
// detaching flag is set, so their file work fails and nothing they deliver
// gets through; each gets a bounded time to unwind by itself and is then
// ended at a point where it holds no lock, or terminated where it stands.
void TerminateCommandThreads();

}  // namespace pellorin
