// The MessagePump's queue as the rest of host messaging sees it.
#pragma once

namespace pellorin {

struct HostMessage;

// Queues m for the sender thread and takes ownership of it. While the pump
// is not running, m is dropped (freed).
void EnqueueForSending(HostMessage* m);

}  // namespace pellorin
