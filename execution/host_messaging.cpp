// Result messages: markers, the wire form of one message, and the delivery
// of one value to the host window or to a synchronous call's collector.
#include "execution/host_messaging.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "execution/delivery_gate.h"
#include "execution/message_pump.h"
#include "foundation/field_packet.h"
#include "platform/window.h"

namespace pellorin {

const char RESULT_MARKER[] = "B9A8638E9F624A5796B7BAFF89AD132C";
const char TRACE_MARKER[] = "EC42B487ABC84B7596BAD352123F45DA";
const char TRACE_WINDOW_MARKER[] = "6E9283A435E84D2093E7A75619154548";

void SendHostMessage(const HostMessage& m) {
  // The receiver gets the units without a terminator; what it answers, and
  // whether the window still exists, does not matter to us.
  const std::uint32_t bytes =
      static_cast<std::uint32_t>(m.text.Length()) * sizeof(Unit);
  platform::SendCopyData(m.window, 0, m.text.Text(), bytes);
}

void PostHostMessage(const char* marker, platform::Window window,
                     const PluginString& packet, LockedQueue* queue) {
  auto* m = new HostMessage;
  m->window = window;
  // The ASCII marker is widened unit by unit into a text sized once, so no
  // message pays for a code-page conversion or a reallocation.
  const std::size_t marker_length = std::strlen(marker);
  const std::size_t packet_length = static_cast<std::size_t>(packet.Length());
  m->text.Reserve(static_cast<std::int32_t>(marker_length + packet_length));
  Unit* out = m->text.Buffer();
  std::copy(marker, marker + marker_length, out);
  std::copy(packet.Text(), packet.Text() + packet_length, out + marker_length);
  if (queue != nullptr) {
    queue->Lock();
    queue->AddTail(m);
    queue->Unlock();
    return;
  }
  EnqueueForSending(m);
}

void DeliverValue(platform::Window window, PluginString name,
                  PluginString value, ResultCollector* collector) {
  DeliveryGate gate;
  if (!gate.Open()) return;
  if (collector != nullptr && collector->Mode() != 0) {
    auto* m = new HostMessage;
    m->name = std::move(name);
    m->value = std::move(value);
    collector->Lock();
    collector->AddTail(m);
    collector->Unlock();
    return;
  }
  PostHostMessage(RESULT_MARKER, window, WriteFieldPacket(name, {value}),
                  collector);
}

}  // namespace pellorin
