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
// Set at the end of a detach within a running process, once every thread
// of ours has been ended (cleared again by OpenDeliveries).
void MarkUnloaded();
// True while the detach is ending the commands (and for good at process
// exit): file work fails at its next block read, so that a command on a big
// file ends soon by itself.
bool CommandWorkStopping();
// True once a detach has ended every thread of ours for an unload within a
// running process (false before, and at process exit): only then may an
// object be freed that a thread of ours could have been using.
bool LibraryUnloaded();

// Called at detach, after CloseDeliveries: waits (at most ms) until
// no delivery that started before the flag is still under way. True when
// none is.
bool DrainDeliveries(std::uint32_t ms);

}  // namespace pellorin
