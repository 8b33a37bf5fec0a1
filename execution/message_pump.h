// The MessagePump's queue as the rest of host messaging sees it.
#pragma once

namespace pellorin {

struct HostMessage;

// Queues m for a sender thread and takes ownership of it: a trace line for
// the trace lines' sender, anything else for the results' sender. While the
// pump is not running, m is dropped (freed).
void EnqueueForSending(HostMessage* m, bool trace);

}  // namespace pellorin
