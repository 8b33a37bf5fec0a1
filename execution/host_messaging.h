// Host messaging: WM_COPYDATA messages (a 32-unit marker, then a field
// packet) queued in the MessagePump and sent by its sender thread, values
// collected for synchronous calls, and trace lines to the trace window.
#pragma once
#include <cstdint>

#include "execution/locked_queue.h"
#include "execution/result_collector.h"
#include "foundation/plugin_string.h"
#include "platform/types.h"

namespace pellorin {

extern const char RESULT_MARKER[];        // "B9A8638E9F624A5796B7BAFF89AD132C"
extern const char TRACE_MARKER[];         // "EC42B487ABC84B7596BAD352123F45DA"
extern const char TRACE_WINDOW_MARKER[];  // "6E9283A435E84D2093E7A75619154548"

struct HostMessage {
  platform::Window window = 0;
  PluginString text;  // marker + packet
};

// Queues marker + packet for window with the sender of its kind.
void PostHostMessage(const char* marker, platform::Window window,
                     const PluginString& packet);
// To the collector of a synchronous call, or else to window.
void DeliverValue(platform::Window window, PluginString name,
                  PluginString value, ResultCollector* collector);
void TraceText(const PluginString& text, const PluginString& colour);
void Trace(const Unit* format, ...);
platform::Window FindTraceWindow();

// The module-wide pump, made and stopped by the start-up list. Its sender
// thread starts later, on the host's calling thread, through
// StartMessageSender: posts queue up until then.
void StartMessagePump();
// Starts the sender if it has not been started; returns once it runs. Only
// on a host's calling thread inside an export call (never on a command
// thread), where the host does not unload the library meanwhile.
void StartMessageSender();
// The same, but only once something waits in the queue.
void StartMessageSenderIfQueued();
// At an unload: ends the sender and sends what is still queued.
void StopMessagePump();
// At process exit: drops what is queued and frees nothing.
void AbandonMessagePump();
std::int32_t PendingMessageCount();

}  // namespace pellorin
