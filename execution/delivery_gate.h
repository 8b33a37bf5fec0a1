// The delivery gate: every path by which a command thread hands something to
// the host passes through it, so that unloading can shut all of them at once.
// On posix, where a thread cannot be ended from outside, this is what keeps a
// command that outlives process detach from delivering anything more.
#pragma once
#include <cstdint>

namespace pellorin {

// Held for the length of one delivery. Open() is false once the module has
// started detaching; the holder then delivers nothing.
class DeliveryGate {
 public:
  DeliveryGate();
  ~DeliveryGate();
  DeliveryGate(const DeliveryGate&) = delete;
  DeliveryGate& operator=(const DeliveryGate&) = delete;

  bool Open() const { return open_; }

 private:
  bool open_;
};

// Shuts every delivery path (at the start of the library's detach) or opens
// them again (at attach).
void CloseDeliveries();
void OpenDeliveries();
bool DeliveriesClosed();

// Called at detach, after CloseDeliveries: waits (at most ms) until
// no delivery that started before the flag is still under way. True when
// none is.
bool DrainDeliveries(std::uint32_t ms);

}  // namespace pellorin
