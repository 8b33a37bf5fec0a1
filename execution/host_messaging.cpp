// Result messages: markers, the wire form of one message, and the delivery
// of one value to the host window or to a synchronous call's collector.
#include "execution/host_messaging.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "execution/delivery_gate.h"
#include "execution/message_pump.h"
#include "foundation/field_packet.h"
#include "pellorin.h"
#include "platform/window.h"

namespace pellorin {

// The markers are those of the public header, so the two cannot drift.
const char RESULT_MARKER[] = PELLORIN_RESULT_MARKER;
const char TRACE_MARKER[] = PELLORIN_TRACE_MARKER;
const char TRACE_WINDOW_MARKER[] = PELLORIN_TRACE_WINDOW_MARKER;

void SendHostMessage(const HostMessage& m) {
  // The receiver gets the units without a terminator; what it answers, and
  // whether the window still exists, does not matter to us.
  const std::uint32_t bytes =
      static_cast<std::uint32_t>(m.text.Length()) * sizeof(Unit);
  platform::SendCopyData(m.window, 0, m.text.Text(), bytes);
}

platform::SendOutcome SendHostMessageWithin(const HostMessage& m,
                                            std::uint32_t timeout_ms) {
  const std::uint32_t bytes =
      static_cast<std::uint32_t>(m.text.Length()) * sizeof(Unit);
  return platform::SendCopyDataWithin(m.window, 0, m.text.Text(), bytes,
                                      timeout_ms);
}

void PostHostMessage(const char* marker, platform::Window window,
                     const PluginString& packet) {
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
  EnqueueForSending(m, std::strcmp(marker, TRACE_MARKER) == 0);
}

void DeliverValue(platform::Window window, PluginString name,
                  PluginString value, ResultCollector* collector) {
  DeliveryGate gate;
  if (!gate.Open()) return;
  if (collector != nullptr) {
    collector->Add(std::move(name), std::move(value));
    return;
  }
  PostHostMessage(RESULT_MARKER, window, WriteFieldPacket(name, {value}));
}

}  // namespace pellorin
