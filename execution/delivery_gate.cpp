#include "execution/delivery_gate.h"

#include <atomic>

#include "platform/thread.h"

namespace pellorin {

namespace {
// Deliveries under way. Entering counts first and then reads the detaching
// flag; detach sets the flag and then waits for the count to fall to 0. Both
// sides use sequentially consistent operations, so one of them always sees
// the other.
std::atomic<std::int32_t> g_in_flight{0};
std::atomic<bool> g_closed{false};
std::atomic<bool> g_unloaded{false};
}  // namespace

void CloseDeliveries() { g_closed.store(true); }
void OpenDeliveries() {
  g_closed.store(false);
  g_unloaded.store(false);
}
bool DeliveriesClosed() { return g_closed.load(); }
void MarkUnloaded() { g_unloaded.store(true); }
bool CommandWorkStopping() { return g_closed.load() && !g_unloaded.load(); }
bool LibraryUnloaded() { return g_unloaded.load(); }

DeliveryGate::DeliveryGate() {
  g_in_flight.fetch_add(1);
  open_ = !g_closed.load();
}

DeliveryGate::~DeliveryGate() { g_in_flight.fetch_sub(1); }

bool DrainDeliveries(std::uint32_t ms) {
  for (std::uint32_t waited = 0; g_in_flight.load() != 0; ++waited) {
    if (waited >= ms) return false;
    platform::Sleep(1);
  }
  return true;
}

}  // namespace pellorin
