// Command threads: one thread per call, started with up to 10 attempts,
// registered in the ThreadRegistry while they run.
#pragma once
#include <cstdint>

#include "plugin/catalogue.h"
#include "platform/types.h"

namespace pellorin {

class CallContext;

struct CommandThread {
  CommandHandler handler;
  PluginInstance* instance;
  CallContext* context;        // owned
  platform::Handle semaphore;  // not owned; released once when done
  platform::Handle thread = nullptr;
  std::uint32_t thread_id = 0;
};

// 1 when the thread runs; 0 when none could be created (-6 was delivered
// and the record destroyed).
int StartCommandThread(CommandThread* record);

void StartThreadRegistry();
void StopThreadRegistry();
std::int32_t PendingCommandCount();
// Ends every registered command thread at process detach.
void TerminateCommandThreads();

}  // namespace pellorin
